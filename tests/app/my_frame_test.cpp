#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/my_frame.h"
#include "app/options.h"
#include "app/settings_store.h"
#include "app/setup.h"
#include "support/test_helpers.h"

namespace {

/// Points the program at a settings file in a fresh folder and restores the defaults afterwards.
class FrameStart : public testing::Test {
protected:
    void SetUp() override
    {
        ::Setup = SetupRecord();
        settings_file = dir.file("vantri.db");
    }
    void TearDown() override
    {
        ::Setup = SetupRecord();
        settings_file = "vantri.db";
    }
    TempDir dir;
};

TEST_F(FrameStart, FirstStartCreatesFileAndCloseRewritesIt)
{
    auto* frame = new MyFrame("vantri 0.5.8", wxDefaultPosition, wxDefaultSize);
    frame->SetSizeHints(600, 300);
    frame->Show();
    PumpEvents();
    EXPECT_EQ(frame->GetTitle(), "vantri 0.5.8");
    EXPECT_GE(frame->GetSize().GetWidth(), 600);

    SetupRecord created;
    ASSERT_TRUE(LoadSettingsFile(settings_file, created));
    EXPECT_EQ(created.winport, "com1");

    frame->SetSize(40, 50, 700, 400);
    PumpEvents();
    wxSize size = frame->GetSize();
    EXPECT_TRUE(frame->Close());
    PumpEvents();
    SetupRecord saved;
    ASSERT_TRUE(LoadSettingsFile(settings_file, saved));
    EXPECT_EQ(saved.width, size.GetWidth());
    EXPECT_EQ(saved.height, size.GetHeight());
}

TEST_F(FrameStart, StoredNarrowWidthOpensSixHundredWide)
{
    SetupRecord stored;
    stored.width = 300;
    stored.height = 350;
    ASSERT_TRUE(CreateSettingsFile(settings_file, stored));
    auto* frame = new MyFrame("vantri 0.5.8", wxDefaultPosition, wxDefaultSize);
    frame->SetSizeHints(600, 300);
    frame->Show();
    PumpEvents();
    EXPECT_EQ(frame->GetSize().GetWidth(), 600);
    EXPECT_EQ(frame->GetSize().GetHeight(), 350);
    frame->Destroy();
    PumpEvents();
}

} // namespace
