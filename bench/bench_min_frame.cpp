// The smallest wxWidgets program with a frame: what the start-up of vantri is compared with.
// Usage: bench_min_frame [--no-gl]   (--no-gl: GTK does not load OpenGL, as vantri asks)
#include <cstdlib>
#include <cstring>

#include <wx/app.h>
#include <wx/frame.h>

class MinimalApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "minimal frame", wxDefaultPosition,
                                  wxSize(800, 600));
        frame->Show(true);
        SetTopWindow(frame);
        return true;
    }
};

wxIMPLEMENT_APP_NO_MAIN(MinimalApp);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--no-gl") == 0) {
        setenv("GDK_GL", "disable", 0);
        argc = 1; // the toolkit does not see the option
    }
    return wxEntry(argc, argv);
}
