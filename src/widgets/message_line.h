#pragma once
/// The main window's message line (a wxInfoBar) kept to the window's width.

class wxWindow;

/// Makes the message line's text end in "…" where the window is too narrow for it, rather
/// than widening the window, and names the line "Message" for assistive tools. Called after
/// each new message (the toolkit renames the line when it shows one).
void FitMessageLine(wxWindow* infobar);
