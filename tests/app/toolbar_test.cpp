#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/frame_fixture.h"
#include "support/atk_probe.h"
#include "widgets/awx_button.h"
#include "widgets/awx_toolbar.h"
#include "widgets/widget_test_util.h"

namespace {

class Toolbar : public Frame {
protected:
    /// The bitmap buttons of the toolbar, in order.
    std::vector<awxButton*> Tools()
    {
        std::vector<awxButton*> tools;
        for (wxWindow* child : frame->GetToolbar()->GetChildren())
            if (auto* b = dynamic_cast<awxButton*>(child))
                tools.push_back(b);
        return tools;
    }
    awxButton* Tool(int id)
    {
        for (awxButton* b : Tools())
            if (b->GetId() == id)
                return b;
        return nullptr;
    }
    /// Presses and releases the left button inside a tool, as a user's click.
    void Click(int id)
    {
        awxButton* b = Tool(id);
        ASSERT_NE(b, nullptr) << id;
        SendMouse(b, wxEVT_ENTER_WINDOW);
        SendMouse(b, wxEVT_LEFT_DOWN);
        SendMouse(b, wxEVT_LEFT_UP);
        SendMouse(b, wxEVT_LEAVE_WINDOW);
    }
};

TEST_F(Toolbar, HoldsTheFourteenToolsWithTipsAndLabels)
{
    Start();
    std::vector<awxButton*> tools = Tools();
    ASSERT_EQ(tools.size(), 14u);
    const int ids[] = {ID_QUIT, -1, ID_CONNECT, -1, ID_CLEAR, ID_SEND_FILE, ID_SAVE, -1,
                       ID_VIEW_HEX, ID_VIEW_ASCII, ID_AUTOSCROLL, -1, ID_RESET, ID_PREFERENCES};
    const char* labels[] = {"Quit", "", "Connect", "", "Clear", "Open", "Save as", "",
                            "Hex", "Ascii", "Scroll", "", "Break", "Settings"};
    for (size_t i = 0; i < tools.size(); ++i) {
        if (ids[i] == -1) {
            EXPECT_NE(dynamic_cast<awxSeparator*>(tools[i]), nullptr) << i;
            EXPECT_EQ(tools[i]->GetSize(), wxSize(8, 32));
            continue;
        }
        EXPECT_EQ(tools[i]->GetId(), ids[i]) << i;
        EXPECT_EQ(tools[i]->GetText(), labels[i]) << i;
    }
    EXPECT_EQ(Tool(ID_QUIT)->GetToolTipText(), "Quit");
    EXPECT_EQ(Tool(ID_CONNECT)->GetToolTipText(), "Connect or disconnect");
    // The tool sends a break (Extras > Send Break): it says so.
    EXPECT_EQ(Tool(ID_RESET)->GetToolTipText(), "Send a break (Ctrl+B)");
    EXPECT_EQ(Tool(ID_VIEW_HEX)->GetToolTipText(), "Show data as hex (Ctrl-h)");
    EXPECT_NE(dynamic_cast<awxRadioButton*>(Tool(ID_VIEW_HEX)), nullptr);
    EXPECT_NE(dynamic_cast<awxCheckButton*>(Tool(ID_AUTOSCROLL)), nullptr);
    // The settings say ASCII and autoscroll: those tools start pressed.
    EXPECT_TRUE(Tool(ID_VIEW_ASCII)->IsPressed());
    EXPECT_FALSE(Tool(ID_VIEW_HEX)->IsPressed());
    EXPECT_TRUE(Tool(ID_AUTOSCROLL)->IsPressed());
    EXPECT_FALSE(Tool(ID_CONNECT)->IsPressed());
}

TEST_F(Toolbar, ToolClicksRunTheMenuCommands)
{
    Start();
    Click(ID_VIEW_HEX);
    EXPECT_EQ(::Setup.viewas, 1);
    EXPECT_EQ(Field(0), "HEX");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_VIEW_HEX));
    EXPECT_FALSE(Tool(ID_VIEW_ASCII)->IsPressed());
    Click(ID_VIEW_ASCII);
    EXPECT_EQ(::Setup.viewas, 0);
    EXPECT_TRUE(Tool(ID_VIEW_ASCII)->IsPressed());
    EXPECT_FALSE(Tool(ID_VIEW_HEX)->IsPressed());

    Click(ID_AUTOSCROLL); // the toggle goes up: autoscroll off
    EXPECT_FALSE(::Setup.refresh);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_AUTOSCROLL));
    Command(ID_AUTOSCROLL, true); // the menu sets the tool too
    EXPECT_TRUE(Tool(ID_AUTOSCROLL)->IsPressed());

    ActiveTab().GetView()->AppendData("abc", 3);
    Click(ID_CLEAR);
    EXPECT_EQ(ActiveTab().GetView()->GetDataLength(), 0u);

    Click(ID_CONNECT);
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(Tool(ID_CONNECT)->IsPressed());
    Click(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(Tool(ID_CONNECT)->IsPressed());

    Command(ID_OPEN); // the menu presses the connect tool as well
    EXPECT_TRUE(Tool(ID_CONNECT)->IsPressed());
    Command(ID_CLOSE);
    EXPECT_FALSE(Tool(ID_CONNECT)->IsPressed());
}

TEST_F(Toolbar, FailedConnectReleasesTheTool)
{
    ::Setup.winport = dir.file("missing-port");
    Start();
    LogCollector quiet;
    Click(ID_CONNECT);
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(Tool(ID_CONNECT)->IsPressed());
}

TEST_F(Toolbar, ToolbarTextCommandRebuildsWithOrWithoutLabels)
{
    Start();
    // A screen reader says one name for a tool, its label, whether the label shows or not.
    std::vector<std::string> spoken;
    for (awxButton* b : Tools())
        spoken.push_back(AtkName(b));
    EXPECT_EQ(spoken[2], "Connect");
    EXPECT_EQ(spoken[12], "Break");
    awxToolbar* before = frame->GetToolbar();
    const int tall = before->GetSize().y;
    Command(ID_TOOLBAR_TEXT, false);
    EXPECT_FALSE(::Setup.tbtext);
    ASSERT_NE(frame->GetToolbar(), nullptr);
    EXPECT_EQ(frame->GetToolbar()->GetBorder(), 2);
    EXPECT_EQ(Tools().size(), 14u);
    EXPECT_EQ(Tool(ID_QUIT)->GetText(), "");
    EXPECT_EQ(Tool(ID_RESET)->GetText(), "");
    EXPECT_LT(frame->GetToolbar()->GetSize().y, tall); // no label row
    EXPECT_EQ(frame->GetToolbar()->GetPosition().y, 0); // still at the top
    EXPECT_TRUE(Tool(ID_VIEW_ASCII)->IsPressed()); // states follow the settings again
    for (size_t i = 0; i < Tools().size(); ++i)
        EXPECT_EQ(AtkName(Tools()[i]), spoken[i]) << i;

    Command(ID_TOOLBAR_TEXT, true);
    EXPECT_TRUE(::Setup.tbtext);
    EXPECT_EQ(frame->GetToolbar()->GetBorder(), 0);
    EXPECT_EQ(Tool(ID_QUIT)->GetText(), "Quit");
    EXPECT_EQ(Tool(ID_PREFERENCES)->GetText(), "Settings");
    EXPECT_EQ(frame->GetToolbar()->GetSize().y, tall);
}

TEST_F(Toolbar, LabelsStandApartWithTheToolbarText)
{
    Start(); // the default look: toolbar text on
    ASSERT_TRUE(::Setup.tbtext);
    struct Span {
        wxString label;
        int left, right; ///< the text's first and last dark column, in toolbar coordinates
    };
    std::vector<Span> spans;
    for (awxButton* b : Tools()) {
        if (b->GetText().empty())
            continue;
        b->Draw();
        // The label's row, below the 32-pixel picture: where its letters are dark.
        const wxImage image = b->GetBacking().ConvertToImage();
        Span span{b->GetText(), -1, -1};
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int y = 32; y < image.GetHeight(); ++y)
                if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 300) {
                    if (span.left < 0)
                        span.left = b->GetPosition().x + x;
                    span.right = b->GetPosition().x + x;
                }
        ASSERT_GE(span.left, 0) << b->GetText() << " draws no label";
        // Not cut at the button's edges either.
        EXPECT_GT(span.left, b->GetPosition().x) << b->GetText();
        EXPECT_LT(span.right, b->GetPosition().x + b->GetSize().x - 1) << b->GetText();
        spans.push_back(span);
    }
    ASSERT_EQ(spans.size(), 10u);
    // "ClearOpen" was one word: neighbours keep a few blank columns between them.
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_GE(spans[i].left - spans[i - 1].right - 1, 4)
            << spans[i - 1].label << " / " << spans[i].label;
}

TEST_F(Toolbar, StoredToolbarTextOffStartsWithoutLabels)
{
    SetupRecord stored = ::Setup;
    stored.tbtext = false;
    stored.viewas = 1;
    Store(stored);
    Start();
    EXPECT_EQ(Tool(ID_CLEAR)->GetText(), "");
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_TOOLBAR_TEXT));
    EXPECT_TRUE(Tool(ID_VIEW_HEX)->IsPressed());
    EXPECT_FALSE(Tool(ID_VIEW_ASCII)->IsPressed());
}

} // namespace
