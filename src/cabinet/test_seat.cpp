// The motion seat as the test screens use it. The seat task answers whether
// it is initialised, in error and started; the test-mode, release and
// test-action requests are kept here until the seat takes them itself.
#include "cabinet/cabinet.h"
#include "cabinet/test.h"

namespace {

struct SeatRequests {
  bool testmode = false;
  bool release = false;
  int test_action = 0;
} seat_requests;

bool seat_available() { return is_cabinet_initialized() && !is_cabinet_error(); }
void seat_testmode(bool on) { seat_requests.testmode = on; }
void seat_release(bool on) { seat_requests.release = on; }
void seat_test_action(int n) { seat_requests.test_action = n; }

const TestSeatEnv default_seat = {
    is_cabinet_initialized, is_cabinet_error, seat_available, start_cabinet,
    seat_testmode,          seat_release,     seat_test_action,
};
const TestSeatEnv* seat_env = &default_seat;

}  // namespace

void set_test_seat_env(const TestSeatEnv* env) { seat_env = env ? env : &default_seat; }
const TestSeatEnv& test_seat() { return *seat_env; }
