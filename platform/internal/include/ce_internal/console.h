// The one reader of the terminal in a program that talks with the user at a
// prompt (the browser): every line typed goes to whoever waits for it, a
// menu or a box first, the program's prompt otherwise, so that a helper's
// menu shown while the prompt waits is answered by what is typed next.
#pragma once
#include <string>
#include <string_view>

namespace ce::console {

// Makes standard input, when it is the terminal and this process is in its
// foreground, the one reader; false (and nothing changes) otherwise.
bool Attach();
// True once Attach succeeded.
bool Attached();

// The program's prompt: shows `prompt` and waits for a line that no menu or
// box takes. False at the end of input (Ctrl-D).
bool ReadLine(std::string_view prompt, std::string& line);
// A menu's or box's question: shows `question` and takes the next line typed,
// ahead of the prompt. False at the end of input.
bool Ask(std::string_view question, std::string& line);
// Writes whole lines to the terminal; a prompt on the screen is taken away
// first and shown again after them.
void Print(std::string_view lines);
// Shows `status` in place of the current line (a progress line); an empty
// status clears it. Nothing is shown while a menu or box waits for its answer.
void Status(std::string_view status);

}  // namespace ce::console
