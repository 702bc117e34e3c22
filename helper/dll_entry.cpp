// The DLL is built from the whole helper library; its exports are defined
// with the COM server in browser/. This file only gives the target a source.
