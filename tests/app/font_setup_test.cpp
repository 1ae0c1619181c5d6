#include "app/font_setup.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "support/test_frame.h"
#include "support/test_helpers.h"

TEST(FontSetup, StartsTheFontMapTheToolkitMeasuresWith)
{
    StartFontSetup();
    PangoFontMap* started = pango_cairo_font_map_get_default();
    ASSERT_NE(nullptr, started);
    StartFontSetup(); // a second call makes nothing new
    EXPECT_EQ(started, pango_cairo_font_map_get_default());

    // A label's text is measured through the font map started early, not another one.
    TestFrame frame("fonts", wxDefaultPosition, wxDefaultSize);
    auto* label = new wxStaticText(frame.get(), wxID_ANY, "Baudrate");
    PangoContext* context = gtk_widget_get_pango_context(static_cast<GtkWidget*>(label->GetHandle()));
    EXPECT_EQ(started, pango_context_get_font_map(context));
    EXPECT_GT(label->GetBestSize().x, 0);
}
