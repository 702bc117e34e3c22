// The registration script processor: runs a script of registry keys and
// values (the text of the DLL's "REGISTRY" resource) against the registry.
//
//   HKCR
//   {
//       Some.ProgID = s 'Some Class'
//       {
//           CLSID = s '{...}'
//       }
//       NoRemove CLSID
//       {
//           ForceRemove {...} = s 'Some Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Both'
//               }
//           }
//       }
//   }
//
// Roots: HKCR, HKLM, HKCU (or their long names). A key is opened or created,
// its default value set when "= s '...'" follows; "val NAME = s '...'" sets a
// named value; "ForceRemove" deletes the key with its subkeys before it is
// created; "NoRemove" marks a key that unregistration must keep. Names and
// texts may be quoted with '...' ('' stands for one quote); braces stand
// apart from names by blanks. "%MODULE%" is replaced by the module's path
// before the script runs.
#pragma once
#include <ce/windows.h>

#include <string>
#include <string_view>

// Runs the script; S_OK, the first registry failure as an HRESULT, or E_FAIL
// for a malformed script (keys before the error stay written).
HRESULT RunRegistryScript(std::wstring_view script, std::wstring_view modulePath);
