// The motion seat as the test screens use it: one table of the seat's calls,
// which tests replace with a fake seat.
#include "cabinet/cabinet.h"
#include "cabinet/test.h"

namespace {

const TestSeatEnv default_seat = {
    is_cabinet_initialized, is_cabinet_error,        is_cabinet_available,    start_cabinet,
    set_cabinet_testmode,   set_cabinet_release,     set_cabinet_test_action,
};
const TestSeatEnv* seat_env = &default_seat;

}  // namespace

void set_test_seat_env(const TestSeatEnv* env) { seat_env = env ? env : &default_seat; }
const TestSeatEnv& test_seat() { return *seat_env; }
