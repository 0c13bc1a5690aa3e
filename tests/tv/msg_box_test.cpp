// Message boxes: the title of each kind, the buttons the option bits ask
// for in their order and centred, centred text, and the command that each
// way of closing returns, every event read through the application.
#include "tv/msg_box.h"

#include "tests/tv/widget_fixture.h"
#include "tv/button.h"

namespace tv::test {
namespace {

struct BoxCase {
  const char* Name;
  uint16_t Options;
  std::vector<uint16_t> Keys;
  uint16_t Expected;
  const char* Title;
};

class MessageBoxClose : public WidgetTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxClose, ReturnsTheCommandOfTheButtonUsed) {
  const BoxCase& c = GetParam();
  std::string title;
  App->WhenIdle = [&] {
    if (auto* box = dynamic_cast<TDialog*>(TView::TheTopView)) title = box->Title;
    for (uint16_t k : c.Keys) Driver->PushKey(k);
  };
  int before = App->EventsSeen;
  EXPECT_EQ(MessageBox("Text", c.Options), c.Expected);
  EXPECT_EQ(title, c.Title);
  EXPECT_GE(App->EventsSeen - before, int(c.Keys.size()));
  EXPECT_EQ(App->Desktop->Count(), 1);  // the box is gone
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxClose,
    ::testing::Values(
        BoxCase{"ErrorOk", mfError | mfOKButton, {kbEnter}, cmOK, "Error"},
        BoxCase{"WarningOkByLetter", mfWarning | mfOKButton, {'k'}, cmOK, "Warning"},
        BoxCase{"InformationEsc", mfInformation | mfOKButton, {kbEsc}, cmCancel, "Information"},
        BoxCase{"ConfirmYesIsFirst", mfConfirmation | mfYesNoCancel, {kbEnter}, cmYes, "Confirm"},
        BoxCase{"ConfirmNo", mfConfirmation | mfYesNoCancel, {kbAltN}, cmNo, "Confirm"},
        BoxCase{"ConfirmNoByTab", mfConfirmation | mfYesNoCancel, {kbTab, kbEnter}, cmNo, "Confirm"},
        BoxCase{"ConfirmCancelButton", mfConfirmation | mfYesNoCancel, {kbTab, kbTab, ' '}, cmCancel,
                "Confirm"},
        BoxCase{"OkCancelSecond", mfWarning | mfOKCancel, {kbTab, kbEnter}, cmCancel, "Warning"},
        BoxCase{"YesNoWithoutCancelStillEsc", mfConfirmation | mfYesButton | mfNoButton, {kbEsc},
                cmCancel, "Confirm"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MessageBoxOptions, ErrorWithOkIsTheClassicValue) {
  EXPECT_EQ(mfError + mfOKButton, 0x0401);
}

TEST_F(WidgetTest, MessageBoxIsCentredWithCentredTextAndCentredButtons) {
  std::vector<std::string> rows;
  App->WhenIdle = [&] {
    Show();
    for (int y = 0; y < 25; ++y) rows.push_back(Row(y));
    Keys({kbEnter});
  };
  MessageBox("\x03Text copy # 1\r\x03Input file not selected", mfError | mfOKButton | mfCancelButton);
  ASSERT_EQ(rows.size(), 25u);
  // 40 by 9 in the middle of the 80 by 23 desktop: screen (20,8)-(60,17).
  EXPECT_EQ(rows[8].substr(20, 1), Cp({0xC9}));
  EXPECT_NE(rows[8].find(" Error "), std::string::npos);
  // Text from column 3 to 38 of the box, each line centred in it.
  EXPECT_EQ(rows[10].substr(23, 35), std::string(11, ' ') + "Text copy # 1" + std::string(11, ' '));
  EXPECT_EQ(rows[11].substr(23, 35), std::string(6, ' ') + "Input file not selected" + std::string(6, ' '));
  // Two buttons of 10 with a gap of 2, centred: box columns 9 and 21.
  EXPECT_EQ(rows[14].substr(29, 9), "   OK    ");
  EXPECT_NE(rows[14].substr(41, 9).find("Cancel"), std::string::npos);
}

TEST_F(WidgetTest, MessageBoxRectUsesTheGivenBounds) {
  std::string top;
  App->WhenIdle = [&] {
    Show();
    top = Row(3).substr(2, 30);
    Keys({kbEnter});
  };
  EXPECT_EQ(MessageBoxRect(TRect(2, 2, 32, 10), "Short", mfInformation | mfOKButton), cmOK);
  EXPECT_EQ(top.substr(0, 1), Cp({0xC9}));
  EXPECT_NE(top.find(" Information "), std::string::npos);
}

}  // namespace
}  // namespace tv::test
