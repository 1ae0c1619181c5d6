// The panels' notebook under its splitter at 800 x 600: as tall as the page shown needs
// (the GPIB page with its instrument row too), taller as far as the user drags it, never
// shorter than its page.
#include <wx/notebook.h>
#include <wx/splitter.h>

#include "frame_fixture.h"
#include "io/gpib_settings.h"

namespace {

class PanelsSplitter : public Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        // An adapter in the settings gives the GPIB page without a board.
        ::Setup.gpib.controller = GPIB_CONTROLLER_ADAPTER;
        gpib_probe = false;
    }
    void TearDown() override
    {
        gpib_probe = true;
        Frame::TearDown();
    }
    wxNotebook* Book() { return frame->ActiveTab().GetNotebook(); }
    wxSplitterWindow* Lower() { return frame->ActiveTab().GetPanelsSplitter(); }
    int NotebookHeight() { return Book()->GetSize().y; }
    /// The height page `page` needs in the notebook.
    int Need(int page)
    {
        return Book()->CalcSizeFromPage(Book()->GetPage(page)->GetBestSize()).y;
    }
    /// Moves the sash as a drag does and waits for the layout.
    void Drag(int position)
    {
        Lower()->SetSashPosition(position);
        PumpEvents();
    }
};

TEST_F(PanelsSplitter, TheNotebookFollowsItsPageAndTheUsersDrag)
{
    Start();
    frame->SetSize(800, 600);
    ASSERT_TRUE(PumpUntil([&] { return Lower()->GetSize().y > 300; }));
    ASSERT_EQ(2u, Book()->GetPageCount());
    ASSERT_GT(Need(1), Need(0)) << "the GPIB page is the taller";
    EXPECT_TRUE(PumpUntil([&] { return NotebookHeight() == Need(0); })) << NotebookHeight();

    // The GPIB page: the notebook grows to it, the window keeps its width.
    Book()->SetSelection(1);
    EXPECT_TRUE(PumpUntil([&] { return NotebookHeight() == Need(1); }))
        << NotebookHeight() << " for " << Need(1);
    wxWindow* gpib = Book()->GetPage(1);
    EXPECT_TRUE(PumpUntil([&] { return gpib->GetSize().y >= gpib->GetBestSize().y; }))
        << "the page is cut off: " << gpib->GetSize().y << " of " << gpib->GetBestSize().y;
    EXPECT_EQ(800, frame->GetSize().x);

    // Dragged 60 pixels taller it stays so, also when the window grows.
    const int sash = Lower()->GetSashPosition();
    Drag(sash - 60);
    EXPECT_EQ(Need(1) + 60, NotebookHeight());
    frame->SetSize(800, 660);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize().y == 660; }));
    PumpEvents();
    EXPECT_EQ(Need(1) + 60, NotebookHeight());

    // Dragged down it stops at its page's height.
    Drag(Lower()->GetSize().y);
    EXPECT_GE(NotebookHeight(), Need(1));

    // The serial page again: the notebook as low as that page needs.
    Book()->SetSelection(0);
    EXPECT_TRUE(PumpUntil([&] { return NotebookHeight() == Need(0); })) << NotebookHeight();
}

} // namespace
