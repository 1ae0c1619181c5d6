#pragma once
/// The main window's message line (a wxInfoBar) kept to the window's width.

class wxWindow;

/// Makes the message line's text wrap at the window's width (up to three lines, then "…")
/// rather than widen the window, keeps the line as tall as the wrapped text at every width,
/// and names it "Message" for assistive tools. Called after each new message (the toolkit
/// renames the line when it shows one).
void FitMessageLine(wxWindow* infobar);
