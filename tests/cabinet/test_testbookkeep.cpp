// The bookkeeping pages over a backup image and credit counts from the
// fixture builders.
#include <cstring>

#include "cabinet/testmenu_env.h"
#include "fixtures/backup_builder.h"
#include "kxlib/kx_credit.h"

namespace {

using namespace tmenu;

// Each test fills in book first and then calls open(), which builds the SRAM image from it;
// changes made to book after that do not reach the screen.
class Bookkeeping : public MenuRun {
 protected:
  void SetUp() override {
    MenuRun::SetUp();
    std::memset(&book, 0, sizeof book);
  }
  void TearDown() override {
    kxCreditExit();
    MenuRun::TearDown();
  }
  // The record lies in the SRAM image and the counts in the credit library
  // before the screen opens.
  void open(int cabinet_type = 1) {
    // The image has to be in place before the two backup calls that read it, and the settings and
    // credit counts before the menu opens.
    fixtures::put_sram_image(fixtures::sram_image_with_bookkeep(book), true, true);
    kxBackupInit();
    init_backup();
    GameConfig g;
    get_game_config(&g);
    // 1 is a standard cabinet; 0 is a deluxe one, whose last page has the seat counts as well.
    g.cabinet_type = i8(cabinet_type);
    set_game_config(&g);
    KX_CREDIT_BOOKKEEPING cb = fixtures::credit_bookkeeping(7, 3, 2, 4);
    kxCreditInit(nullptr, nullptr, &cb);
    open_menu();
    open_screen("BOOKKEEPING");
    w = screen<TestBookkeepWork>("TBKP");
    ASSERT_TRUE(w);
  }
  // Pages count from 0, so page 3 is the one headed 4/4. It only goes forward, and TEST on the
  // last page closes the screen, so 3 is the highest page to ask for.
  void to_page(int page) {
    while (w->page < page) frame(press(SW_TEST));
  }
  // The page's text joined (the lines printed from one position come as one text).
  static std::string text() {
    std::string s;
    for (const Line& l : lines) s += l.text;
    return s;
  }
  Bookkeep book;
  TestBookkeepWork* w = nullptr;
};

TEST_F(Bookkeeping, FirstPageReadsTheCreditCountsLive) {
  open();
  EXPECT_TRUE(shows("BOOKKEEPING  (1/4)"));
  EXPECT_TRUE(shows("PRESS TEST BUTTON TO CONTINUE"));
  EXPECT_NE(text().find("COIN 1                    7\n"), std::string::npos) << text();
  EXPECT_NE(text().find("COIN 2                    3\n"), std::string::npos);
  EXPECT_NE(text().find("TOTAL COINS              10\n"), std::string::npos);
  EXPECT_NE(text().find("COIN CREDITS              5\n"), std::string::npos);
  EXPECT_NE(text().find("SERVICE CREDITS           4\n"), std::string::npos);
  EXPECT_NE(text().find("TOTAL CREDITS             9\n"), std::string::npos);
  // Added while the page is open: the next drawing must show 4 + 1 = 5, which a count copied at
  // opening would not.
  kxCreditBookAddService(1);
  frame();
  EXPECT_NE(text().find("SERVICE CREDITS           5\n"), std::string::npos) << "read at every drawing";
}

TEST_F(Bookkeeping, TimesSplitAndOverflow) {
  // This many frames is about 828 days, and the page prints OVERFLOW instead of a figure.
  book.TotalPowerOnTime = 0xFFFFFFFFu;
  book.TotalPlayTime = 3600;
  // Times are kept in frames at 60 a second: 5184000 is a day, 216000 an hour, 3600 a minute. The
  // sum is 1 day, 2 hours, 3 minutes and 4 seconds, and the 59 frames left over are dropped.
  book.AveragePlayTime = 5184000.0f + 216000.0f * 2 + 3600.0f * 3 + 60.0f * 4 + 59.0f;
  book.LongestPlayTime = 59;
  book.ShortestPlayTime = 0;
  book.NumberOfGames = 12;
  open();
  frame(press(SW_TEST));
  EXPECT_TRUE(shows("BOOKKEEPING  (2/4)"));
  const std::string t = text();
  EXPECT_NE(t.find("TOTAL TIME               OVERFLOW\n"), std::string::npos) << t;
  EXPECT_NE(t.find("PLAY TIME             0D 0H 1M 0S\n"), std::string::npos) << t;
  EXPECT_NE(t.find("AVERAGE PLAY TIME     1D 2H 3M 4S\n"), std::string::npos) << t;
  EXPECT_NE(t.find("LONGEST PLAY TIME     0D 0H 0M 0S\n"), std::string::npos) << "59 frames are 0 seconds";
  EXPECT_NE(t.find("NUMBER OF GAMES                12\n"), std::string::npos) << t;
}

TEST_F(Bookkeeping, HistogramCapsAndLabels) {
  // Entries are half minutes: 0 starts at 0:00, 29 at 29 * 30 = 870 seconds or 14:30, and 30 takes
  // all from 15:00 up. Counts stop at 999999, so 1234567 is shown as that.
  book.PlayTimeHistogram[0] = 1234567;
  book.PlayTimeHistogram[29] = 999999;
  book.PlayTimeHistogram[30] = 42;
  open();
  to_page(2);
  EXPECT_TRUE(shows("- TIME HISTOGRAM -"));
  // The literals are split after \x01 because a hex escape takes in every hex digit after it;
  // unsplit, the digits of the time would become part of the escape.
  const Line* b0 = find(" 0M\x01" "00S\x01~\x01 0M\x01" "29S 999999");
  ASSERT_TRUE(b0) << text();
  EXPECT_EQ(b0->x, 3);
  EXPECT_EQ(b0->y, 13);
  const Line* b29 = find("14M\x01" "30S\x01~\x01" "14M\x01" "59S 999999");
  ASSERT_TRUE(b29);
  EXPECT_EQ(b29->x, 28);
  // Two columns of 15: entry 29 is row 14 of the second, at 13 + 14 = 27.
  EXPECT_EQ(b29->y, 27);
  const Line* over = find("OVER   15M\x01" "00S     42");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->y, 28);
}

TEST_F(Bookkeeping, GameoverIsZeroWhenContinuesAndClearsExceedGames) {
  book.NumberOfGames = 10;
  // 4 continues and 7 clears make 11, one more than the 10 games, so the difference would be -1
  // and is shown as 0.
  book.NumberOfContinue = 4;
  book.NumberOfClear = 7;
  book.NumberOfJoinGames = 2;
  // Not zero, so the missing line further down is due to the cabinet type and not to an empty
  // count.
  book.EmergencyCount = 5;
  open(1);
  to_page(3);
  const std::string t = text();
  EXPECT_NE(t.find("NUMBER OF GAMEOVER                       0\n"), std::string::npos) << t;
  EXPECT_TRUE(shows("BOOKKEEPING  (4/4)"));
  EXPECT_TRUE(shows("PRESS TEST BUTTON TO EXIT"));
  EXPECT_EQ(t.find("MOTION STOP"), std::string::npos) << "a standard cabinet ends after MID-GAME ENTRY";
  EXPECT_NE(t.find("NUMBER OF MID-GAME ENTRY                 2\n"), std::string::npos);
  frame(press(SW_TEST));
  EXPECT_FALSE(screen_open("TBKP")) << "TEST on the last page leaves";
}

TEST_F(Bookkeeping, DeluxePageFourAddsTheSeatCounts) {
  book.EmergencyCount = 5;
  book.SensorStopCount = 6;
  open(0);
  to_page(3);
  EXPECT_NE(text().find("NUMBER OF MOTION STOP DURING GAME        5\n"), std::string::npos) << text();
  EXPECT_NE(text().find("NUMBER OF SENSOR VIOLATIONS              6\n"), std::string::npos);
}

TEST_F(Bookkeeping, PagingBackAndLeaving) {
  open();
  frame(press(SW_SERVICE));
  EXPECT_EQ(w->page, 0) << "SERVICE on page 1 stays";
  to_page(2);
  frame(press(SW_SERVICE));
  EXPECT_EQ(w->page, 1);
  Input both;
  both.press = SW_TEST;
  both.hold = SW_SERVICE;
  frame(both);
  EXPECT_FALSE(screen_open("TBKP")) << "TEST with SERVICE leaves from any page";
  frame();
  EXPECT_TRUE(shows("GAME TEST MENU"));
}

TEST_F(Bookkeeping, PagesTwoToFourShowTheRecordAsOpened) {
  book.NumberOfGames = 3;
  open();
  // Changed behind the open screen: this page must still show 3, unlike the credit page, which
  // reads its counts at each drawing.
  get_backup_work()->data_sram.bookkeep.NumberOfGames = 99;
  frame(press(SW_TEST));
  EXPECT_NE(text().find("NUMBER OF GAMES                 3\n"), std::string::npos) << text();
}

}  // namespace
