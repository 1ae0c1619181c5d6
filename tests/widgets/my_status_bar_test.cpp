/*
 * Checks the main window's status bar: the field widths, the log button and lamp laid over two of
 * the fields, the answer time, tooltips, and what assistive tools read. A click on the log button
 * goes out as a log command; a window that handles it reports the outcome back through ShowLogging
 * and SetLogButton, and without one the bar toggles both itself. The fixture shows a real frame,
 * since field rectangles and painting depend on its size. The last test captures standard error to
 * look for toolkit warnings.
 */
#include "widgets/my_status_bar.h"

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/atk_probe.h"
#include "support/test_helpers.h"
#include "widget_test_util.h"
#include "widgets/awx_led.h"

namespace {

// Gives each test a shown frame with its own bar. The frame is the bar's parent and deletes it, so
// the plain pointer is not freed here.
class MyStatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar = new MyStatusBar(frame.get());
        frame->SetStatusBar(bar);
        frame->Show();
        // Lets the pending size and paint events run, so the tests start from a finished layout.
        PumpEvents();
    }

    /// Clicks the log button the way the toolkit does.
    void ClickLogButton()
    {
        // ProcessEvent runs the handlers before it returns, so a test can check the result
        // straight after the click. As a command event it would also travel up to the parent
        // windows if nobody handled it.
        wxCommandEvent click(wxEVT_BUTTON, ID_LOG_BUTTON);
        click.SetEventObject(bar->GetLogButton());
        bar->GetLogButton()->GetEventHandler()->ProcessEvent(click);
    }

    TestFrame frame;
    MyStatusBar* bar = nullptr;
};

TEST_F(MyStatusBarTest, HasNineFieldsWithTheirWidths)
{
    // Positive widths are pixels. Negative ones are shares of what the fixed fields leave over, so
    // fields 1 and 3 divide it 3 to 1.
    const int widths[] = {50, -3, 100, -1, 64, 80, 24, 130, 0};
    ASSERT_EQ(9, bar->GetFieldsCount());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(widths[i], bar->GetStatusWidth(i)) << "field " << i;
    EXPECT_GE(bar->GetSize().y, 20);

    // Each field starts where the previous one ends (plus the same gap).
    wxRect f[9];
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(bar->GetFieldRect(i, f[i])) << "field " << i;
    // Measures from start to start, so the gap between fields does not matter. It reads the next
    // field as well, so the index may be at most 7.
    auto span = [&](int i) { return f[i + 1].x - f[i].x; };
    EXPECT_EQ(50, span(0));
    EXPECT_EQ(100, span(2));
    EXPECT_EQ(64, span(4));
    EXPECT_EQ(80, span(5));
    EXPECT_EQ(24, span(6));
    EXPECT_EQ(130, span(7));
    // The shares are rounded to whole pixels, and tripling the smaller one triples its rounding
    // error too, hence the tolerance.
    EXPECT_NEAR(3 * span(3), span(1), 3);
}

TEST_F(MyStatusBarTest, FixedFieldWidensToHoldATextButNeverNarrows)
{
    const wxString longest = "Disconnected: device removed";
    bar->FitFieldTo(2, "OK"); // fits already
    EXPECT_EQ(bar->GetStatusWidth(2), 100);
    bar->FitFieldTo(2, longest);
    wxRect field;
    ASSERT_TRUE(bar->GetFieldRect(2, field));
    // Strictly wider, since a field exactly as wide as its text would leave no margin.
    EXPECT_GT(field.width, bar->GetTextExtent(longest).x);
    const int widened = bar->GetStatusWidth(2);
    bar->FitFieldTo(2, "OK");
    EXPECT_EQ(bar->GetStatusWidth(2), widened);
    bar->FitFieldTo(1, longest); // a proportional field keeps its share
    EXPECT_EQ(bar->GetStatusWidth(1), -3);
    // The log controls move along with the fields after the widened one.
    wxRect button;
    ASSERT_TRUE(bar->GetFieldRect(MyStatusBar::LOG_BUTTON_FIELD, button));
    EXPECT_EQ(bar->GetLogButton()->GetPosition().x, button.x);
}

TEST_F(MyStatusBarTest, ControlsSitOnTheirFieldsAlsoAfterResize)
{
    EXPECT_EQ("button", bar->GetLogButton()->GetName());
    EXPECT_EQ("Start Log", bar->GetLogButton()->GetLabel());
    // Goes wider and then narrower, so the controls have to follow in both directions.
    for (int width : {640, 900, 500}) {
        frame->SetSize(width, 300);
        wxRect buttonField, ledField;
        ASSERT_TRUE(bar->GetFieldRect(MyStatusBar::LOG_BUTTON_FIELD, buttonField));
        ASSERT_TRUE(bar->GetFieldRect(MyStatusBar::LOG_LED_FIELD, ledField));
        PumpUntil([&] { return bar->GetLogLed()->GetRect() == ledField; }, 1000);
        EXPECT_EQ(buttonField, bar->GetLogButton()->GetRect()) << "width " << width;
        EXPECT_EQ(ledField, bar->GetLogLed()->GetRect()) << "width " << width;
    }
}

TEST_F(MyStatusBarTest, WithoutALogCommandTheButtonTogglesLabelAndLed)
{
    awxLed* led = bar->GetLogLed();
    EXPECT_FALSE(bar->IsLogButtonOn());
    ClickLogButton();
    EXPECT_TRUE(bar->IsLogButtonOn());
    EXPECT_EQ("Stop Log", bar->GetLogButton()->GetLabel());
    EXPECT_EQ(awxLED_BLINK, led->GetState());
    EXPECT_TRUE(led->GetTimer().IsRunning());
    ClickLogButton();
    EXPECT_FALSE(bar->IsLogButtonOn());
    EXPECT_EQ("Start Log", bar->GetLogButton()->GetLabel());
    EXPECT_EQ(awxLED_OFF, led->GetState());
    EXPECT_FALSE(led->GetTimer().IsRunning());
}

TEST_F(MyStatusBarTest, LogButtonAsksAWindowThatRunsTheLogCommand)
{
    // A window that handles the log command sets button and lamp from the outcome.
    std::vector<int> requests;
    bool logStarts = true;
    // The command's integer is 1 for a request to start and 0 for a request to stop. The handler
    // does not skip the event, which tells the bar that somebody took care of it.
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& event) {
        requests.push_back(event.GetInt());
        bool on = event.GetInt() == 1 && logStarts;
        bar->ShowLogging(on);
        bar->SetLogButton(on);
    }, ID_LOG);
    ClickLogButton();
    EXPECT_TRUE(bar->IsLogButtonOn());
    EXPECT_EQ("Stop Log", bar->GetLogButton()->GetLabel());
    EXPECT_EQ(awxLED_BLINK, bar->GetLogLed()->GetState());
    ClickLogButton();
    logStarts = false;  // the next start fails: the button stays off
    ClickLogButton();
    // The third request is 1 again because the second click had turned the button off. Its start
    // fails, and the button must show that outcome and not the click.
    EXPECT_EQ((std::vector<int>{1, 0, 1}), requests);
    EXPECT_FALSE(bar->IsLogButtonOn());
    EXPECT_EQ("Start Log", bar->GetLogButton()->GetLabel());
    EXPECT_EQ(awxLED_OFF, bar->GetLogLed()->GetState());
}

TEST_F(MyStatusBarTest, LogButtonClickDoesNotReachTheFrame)
{
    bool reached = false;
    // Button events climb to the parent windows until one handles them, so this handler would run
    // if the bar let the click pass.
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { reached = true; });
    ClickLogButton();
    EXPECT_FALSE(reached);
}

TEST_F(MyStatusBarTest, ShowLoggingDrivesTheLedOnly)
{
    bar->ShowLogging(true);
    EXPECT_EQ(awxLED_BLINK, bar->GetLogLed()->GetState());
    EXPECT_EQ("Start Log", bar->GetLogButton()->GetLabel());
    bar->ShowLogging(false);
    EXPECT_EQ(awxLED_OFF, bar->GetLogLed()->GetState());
    EXPECT_FALSE(bar->GetLogLed()->GetTimer().IsRunning());
}

}  // namespace

namespace {

TEST(AnswerTime, MillisecondsUpToASecondThenSeconds)
{
    // The cases sit on both sides of the change of unit: 999.94 still gives one decimal in
    // milliseconds, and 1000.0 is the first to give two decimals in seconds.
    const struct {
        double ms;
        const char* text;
    } cases[] = {
        {0.04, "Answer: 0.0 ms"},   {12.34, "Answer: 12.3 ms"},  {999.94, "Answer: 999.9 ms"},
        {1000.0, "Answer: 1.00 s"}, {1210.0, "Answer: 1.21 s"}, {65432.0, "Answer: 65.43 s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatAnswerTime(c.ms), c.text) << c.ms;
}

TEST_F(MyStatusBarTest, LongTextsAreShortenedInTheMiddleWithTheWholeTextAsTooltip)
{
    EXPECT_TRUE(bar->HasFlag(wxSTB_ELLIPSIZE_MIDDLE));
    EXPECT_TRUE(bar->GetAnswerText().empty());
    const wxString path = "8N1 19200 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    bar->SetStatusText(path, 2); // far wider than its 100 pixels
    bar->ShowAnswer(12.34);
    // Makes the bar paint the new texts before the first tip is read.
    bar->Refresh();
    PumpEvents();
    // The pointer over a field shows its tip: the whole text of a shortened one, what the
    // answer time means, nothing over a text that fits.
    auto tipAt = [&](int field) {
        wxRect rect;
        // EXPECT is used because the ASSERT macros return without a value, which a lambda that
        // returns a string does not allow.
        EXPECT_TRUE(bar->GetFieldRect(field, rect));
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
        motion.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(motion);
        return bar->GetToolTipText();
    };
    EXPECT_EQ(tipAt(2), path);
    EXPECT_TRUE(tipAt(MyStatusBar::ANSWER_FIELD).StartsWith("Answer time: from the last byte"));
    EXPECT_EQ(bar->GetAnswerText(), "Answer: 12.3 ms");
    bar->SetStatusText("ASCII", 0);
    PumpEvents();
    EXPECT_EQ(tipAt(0), "");
    // Coming back from a field without a tip must bring the long text's tip back.
    EXPECT_EQ(tipAt(2), path);
}

TEST_F(MyStatusBarTest, AssistiveToolsReadTheFieldsAsShown)
{
    bar->SetStatusText("ASCII", 0);
    bar->SetStatusText("8N1 19200 /dev/ttyUSB0", 1);
    bar->SetStatusText("Connected", 2);
    bar->ShowAnswer(1210.0);
    // Fields without text are left out of the description, so no empty places appear between the
    // bars.
    EXPECT_EQ(AtkDescription(bar),
              "ASCII | 8N1 19200 /dev/ttyUSB0 | Connected | Answer: 1.21 s");
    EXPECT_EQ(AtkName(bar), "Status");
}

} // namespace

namespace {

/// What the process writes to its standard error while `work` runs.
template <typename Work> std::string StandardErrorOf(Work work)
{
    // Works on the file descriptor, so output from C libraries is caught along with our own.
    // Flushing first sends earlier text to the real standard error, and flushing again after the
    // work puts buffered text into the file before the descriptor is restored.
    std::fflush(stderr);
    FILE* file = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(file), 2);
    work();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    // The redirected descriptor shares its position with the file, which now stands at the end of
    // what was written.
    std::rewind(file);
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

} // namespace

TEST_F(MyStatusBarTest, ATextInAFieldTheNarrowBarCannotShowIsNoFault)
{
    // The fixed fields alone are wider than the window: the shared ones have no width left.
    frame->SetSize(240, 200);
    PumpUntil([&] { return bar->GetSize().x <= 240; }, 1000);
    wxRect shared;
    ASSERT_TRUE(bar->GetFieldRect(3, shared));
    // Without a collapsed field the rest would prove nothing, so the test stops here if there is
    // still room.
    ASSERT_LE(shared.width, 0) << bar->GetSize().x;
    const std::string errors = StandardErrorOf([&] {
        for (int field : {0, 1, 3, 4, MyStatusBar::ANSWER_FIELD})
            bar->SetStatusText(wxString::Format("text %d", field), field);
        // The painting happens here, so it has to stay inside the captured work for its warnings
        // to be seen.
        PumpEvents();
    });
    EXPECT_EQ(errors.find("Invalid rectangle"), std::string::npos) << errors;
    // The text is kept even while its field has no room to show it.
    EXPECT_EQ(bar->GetStatusText(3), "text 3");
}
