#include "settings/settings_dialog.h"

#include <wx/intl.h>

#include "app/setup.h"
#include "settings/gpib_page.h"
#include "settings/logging_page.h"
#include "settings/outbar_dialog.h"
#include "settings/page_images.h"
#include "settings/rs232_page.h"
#include "views/colour_page.h"

const char* const kSettingsPageLabels[4] = {"RS232 Settings", "GPIB Settings", "Logging",
                                            "Colors"};

bool ShowSettingsDialog(wxWindow* parent, SetupRecord* settings, bool enableSerial,
                        bool gpibPresent)
{
    auto* dialog = new wxOutbarDialog(parent, wxID_ANY, wxGetTranslation("Settings Dialog"),
                                      wxSize(400, 280), 0);
    wxWindow* area = dialog->GetPanel();

    auto* serialPage = new rs232(area, wxID_ANY);
    dialog->AddPage(rs232_page_xpm, wxGetTranslation(kSettingsPageLabels[0]), serialPage,
                    wxGetTranslation("RS232 Connection Settings"));
    auto* gpibPage = new gpib(area, wxID_ANY);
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

    // The serial page searches the ports only when it is enabled: set that first.
    serialPage->Enable(enableSerial);
    serialPage->LoadSettings(*settings);
    gpibPage->Enable(enableSerial && gpibPresent);
    gpibPage->LoadSettings(*settings);
    logPage->LoadSettings(*settings);
    colourPage->ColoursToPage(*settings);

    bool confirmed = dialog->ShowModal() == wxID_OK;
    if (confirmed) {
        serialPage->StoreSettings(*settings);
        gpibPage->StoreSettings(*settings);
        logPage->StoreSettings(*settings);
        colourPage->ColoursFromPage(*settings);
    }
    dialog->Destroy();
    return confirmed;
}
