#include "settings/settings_dialog.h"

#include <wx/intl.h>

#include "app/setup.h"
#include "settings/logging_page.h"
#include "settings/outbar_dialog.h"
#include "settings/page_images.h"
#include "views/colour_page.h"

const char* const kSettingsPageLabels[4] = {"RS232 Settings", "GPIB Settings", "Logging",
                                            "Colors"};

bool ShowSettingsDialog(wxWindow* parent, SetupRecord* settings, bool enableSerial,
                        bool gpibPresent)
{
    auto* dialog = new wxOutbarDialog(parent, wxID_ANY, wxGetTranslation("Settings Dialog"),
                                      wxSize(400, 280), 0);
    wxWindow* area = dialog->GetPanel();

    // The serial and GPIB pages hold no controls yet: their slots keep the bar's order.
    auto* serialPage = new wxOutbarPanel(area, wxID_ANY);
    dialog->AddPage(rs232_page_xpm, wxGetTranslation(kSettingsPageLabels[0]), serialPage,
                    wxGetTranslation("RS232 Connection Settings"));
    serialPage->SetCanFocus(false); // an empty page is no place for the keyboard
    auto* gpibPage = new wxOutbarPanel(area, wxID_ANY);
    gpibPage->SetCanFocus(false);
    dialog->AddPage(gpib_page_xpm, wxGetTranslation(kSettingsPageLabels[1]), gpibPage,
                    wxGetTranslation("GPIB Connection settings"));
    auto* logPage = new logging(area, wxID_ANY);
    dialog->AddPage(logging_page_xpm, wxGetTranslation(kSettingsPageLabels[2]), logPage,
                    wxGetTranslation("Data logging settings"));
    auto* colourPage = new colors(area, wxID_ANY);
    dialog->AddPage(colors_page_xpm, wxGetTranslation(kSettingsPageLabels[3]), colourPage,
                    wxGetTranslation("Hexchar color settings"));

    // Open on the first page, so that the bar, the page and the headline agree.
    dialog->SelectPageByName(wxGetTranslation(kSettingsPageLabels[0]));

    serialPage->Enable(enableSerial);
    gpibPage->Enable(enableSerial && gpibPresent);
    logPage->LoadSettings(*settings);
    colourPage->ColoursToPage(*settings);

    bool confirmed = dialog->ShowModal() == wxID_OK;
    if (confirmed) {
        logPage->StoreSettings(*settings);
        colourPage->ColoursFromPage(*settings);
    }
    dialog->Destroy();
    return confirmed;
}
