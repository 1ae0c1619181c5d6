#pragma once
/// The pages of a tab's device panels, by name.

/// A page of the panels' notebook, in its order: the serial panel, then the GPIB panel.
/// The settings record keeps them as numbers (`page`, `connpage`: 0 serial, 1 GPIB); the
/// numbers are turned into pages where they are read and back where they are written.
enum class PanelPage { Serial, Gpib };
/// The number of pages.
constexpr int panel_page_count = 2;

/// The page a number of the settings record or the notebook stands for: 1 the GPIB page,
/// anything else the serial page.
inline PanelPage PanelPageOf(int number)
{
    return number == 1 ? PanelPage::Gpib : PanelPage::Serial;
}

/// The number the settings record and the notebook keep for `page`.
inline int PanelPageNumber(PanelPage page)
{
    return page == PanelPage::Gpib ? 1 : 0;
}
