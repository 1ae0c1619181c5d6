// The file dialogs offer every file first: GTK's "*.*" would hide names without a dot.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/frame_fixture.h"

namespace {

// Puts a recording stub in place of the frame's file selector, sends the commands that ask for a
// file, and checks each recorded wildcard.
TEST_F(Frame, EveryFileDialogOffersAllFilesFirst)
{
    Start();
    Command(ID_OPEN);
    ASSERT_TRUE(IsOpen());
    std::vector<std::string> asked;
    frame->SetFileSelector([&](const wxString& message, const wxString&, const wxString&,
                               const wxString&, const wxString& wildcard, int) {
        // The ": " joint ties the search below to the start of the wildcard, so an all-files entry
        // further down would not match.
        asked.push_back(std::string(message.utf8_str()) + ": " + std::string(wildcard.utf8_str()));
        return wxString(); // cancelled
    });
    ActiveTab().GetView()->AppendData("abc", 3);
    ActiveTab().GetView()->Select(0, 2);
    for (int id : {int(ID_SEND_FILE), int(ID_SAVE), int(wxID_SAVEAS), int(ID_SAVE_TIMESTAMPS)})
        Command(id);
    Command(ID_LOG, true);
    // Four ids from the loop plus ID_LOG.
    ASSERT_EQ(asked.size(), 5u);
    for (const std::string& a : asked)
        EXPECT_NE(a.find(": All files (*)|*"), std::string::npos) << a;
    EXPECT_EQ(asked[0], "Choose a file to send: All files (*)|*");
}

} // namespace
