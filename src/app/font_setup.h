#pragma once
/// Early start of the font machinery, so that it is ready when the first text is measured.

/// Starts reading the font configuration in the background (GTK only; elsewhere nothing).
/// Call it on the thread that later runs the toolkit, before the toolkit starts.
void StartFontSetup();
