// Megavideo's pages carry the stream address in a coded form.
#pragma once

// Decodes `text` (changed in place, still owned by the caller) and returns
// the plain address with "?dfile=video.flv" behind it as a new heap text.
char* DecodeMegavideoLink(char* text);
