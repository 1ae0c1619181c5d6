/*
 * Builds the settings dialog anew for each call, runs it modally and, on OK, copies the pages'
 * values back into the caller's record. The pages are created and added first, then the opening
 * page is chosen, and only then are they enabled and filled from the record. Until the dialog
 * closes, edits live in the controls alone. A handler on the OK button checks the serial and
 * colour pages and holds the dialog open on the first that fails. Storing comes after the modal
 * loop and before the dialog is destroyed, because the pages are windows inside it.
 */
#include "settings/settings_dialog.h"

#include <algorithm>

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/setup.h"
#include "settings/colour_page.h"
#include "settings/gpib_page.h"
#include "settings/logging_page.h"
#include "settings/macros_page.h"
#include "settings/outbar_dialog.h"
#include "settings/page_images.h"
#include "settings/rs232_page.h"

#include "images/macros_page.xpm"

namespace {
/// Says on a page why its controls are greyed: a line above them, the page grown to hold it.
void AddPageNote(wxWindow* page, const wxString& text)
{
    wxSizer* sizer = page->GetSizer();
    // A page without a sizer has nowhere to put the line and stays as it was.
    if (!sizer)
        return;
    auto* note = new wxStaticText(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                  "note");
    note->SetFont(note->GetFont().Bold());
    note->SetLabel(text);
    // The toolkit measured the label before its font changed: make room for the bold text.
    const wxSize extent = note->GetTextExtent(text);
    note->SetMinSize(wxSize(std::max(extent.x + 4, note->GetBestSize().x), -1));
    sizer->Insert(0, note, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    // Asked only after the insertion, so the minimum includes the note. The page grows to it where
    // needed but never shrinks.
    const wxSize need = sizer->GetMinSize();
    const wxSize now = page->GetSize();
    page->SetSize(std::max(now.x, need.x), std::max(now.y, need.y));
    page->Layout();
}
} // namespace

// Kept untranslated and in page order. The translated label is also what SelectPageByName looks
// for, so AddPage and SelectPageByName must both pass it through wxGetTranslation.
const char* const kSettingsPageLabels[kSettingsPageCount] = {
    "RS232 Settings", "GPIB Settings", "Logging", "Colors", "Macros"};

bool ShowSettingsDialog(wxWindow* parent, SetupRecord* settings, bool enableSerial,
                        bool gpibPresent, int firstPage)
{
    auto* dialog = new wxOutbarDialog(parent, wxID_ANY, wxGetTranslation("Settings Dialog"),
                                      wxSize(400, 280), 0);
    wxWindow* area = dialog->GetPanel();

    auto* serialPage = new rs232(area, wxID_ANY);
    if (!enableSerial)
        AddPageNote(serialPage, wxGetTranslation("Disconnect to change the port"));
    dialog->AddPage(rs232_page_xpm, wxGetTranslation(kSettingsPageLabels[0]), serialPage,
                    wxGetTranslation("RS232 Connection Settings"));
    // An open connection is named before a missing board: with both, the note asks to disconnect.
    auto* gpibPage = new gpib(area, wxID_ANY);
    if (!enableSerial)
        AddPageNote(gpibPage, wxGetTranslation("Disconnect to change the port"));
    else if (!gpibPresent)
        AddPageNote(gpibPage, wxGetTranslation("No GPIB board was found at start"));
    dialog->AddPage(gpib_page_xpm, wxGetTranslation(kSettingsPageLabels[1]), gpibPage,
                    wxGetTranslation("GPIB Connection settings"));
    auto* logPage = new logging(area, wxID_ANY);
    dialog->AddPage(logging_page_xpm, wxGetTranslation(kSettingsPageLabels[2]), logPage,
                    wxGetTranslation("Data logging settings"));
    auto* colourPage = new colors(area, wxID_ANY);
    dialog->AddPage(colors_page_xpm, wxGetTranslation(kSettingsPageLabels[3]), colourPage,
                    wxGetTranslation("Hexchar color settings"));
    auto* macroPage = new macros(area, wxID_ANY);
    dialog->AddPage(macros_page_xpm, wxGetTranslation(kSettingsPageLabels[kMacrosPage]),
                    macroPage, wxGetTranslation("Macros sent with Ctrl+1 to Ctrl+9"));

    // Open on the page asked for, so that the bar, the page and the headline agree.
    if (firstPage < 0 || firstPage >= kSettingsPageCount)
        firstPage = 0;
    // The index is within the array here: a firstPage of 7 or -1 has become 0 and opens the serial
    // page.
    dialog->SelectPageByName(wxGetTranslation(kSettingsPageLabels[firstPage]));

    // The serial page searches the ports only when it is enabled: set that first.
    serialPage->Enable(enableSerial);
    serialPage->LoadSettings(*settings);
    gpibPage->Enable(enableSerial && gpibPresent);
    gpibPage->LoadSettings(*settings);
    logPage->LoadSettings(*settings);
    colourPage->ColoursToPage(*settings);
    macroPage->LoadSettings(*settings);

    // Input a page cannot store keeps the dialog open on that page, which says why.
    dialog->Bind(
        wxEVT_BUTTON,
        [=](wxCommandEvent& event) {
            // Only Skip lets the button's normal handling go on and close the dialog; without it
            // the click ends here. When both pages hold bad input, the serial page is shown first.
            if (!serialPage->CheckInput())
                dialog->SelectPageByName(wxGetTranslation(kSettingsPageLabels[0]));
            else if (!colourPage->CheckInput())
                dialog->SelectPageByName(wxGetTranslation(kSettingsPageLabels[3]));
            else
                event.Skip();
        },
        wxID_OK);

    bool confirmed = dialog->ShowModal() == wxID_OK;
    if (confirmed) {
        serialPage->StoreSettings(*settings);
        gpibPage->StoreSettings(*settings);
        logPage->StoreSettings(*settings);
        colourPage->ColoursFromPage(*settings);
        macroPage->StoreSettings(*settings);
    }
    // The pages go with the dialog, so nothing may use their pointers from here on.
    dialog->Destroy();
    return confirmed;
}
