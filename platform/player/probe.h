// player.exe --probe: the demultiplexer's view of a file or stream, one
// line per stream and packet, for people and scripts.
#pragma once

// True when the command line asks for the probe.
bool IsProbeCommand(int argc, char** argv);
// Runs `player.exe --probe FILE|ADDRESS [--seek POS[,POS...]]`; the exit status.
int RunProbe(int argc, char** argv);
