// The box that tells the user a server did not answer in time.
#pragma once

// Line between the explanation and the server and path of every web box.
inline constexpr char SeparatorLine[] = "____________________";

// Shows the time-out box for `server`.
void ShowTimeoutBox(const wchar_t* server);
