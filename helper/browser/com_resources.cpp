// The DLL's resources: its type library ("TYPELIB" 1) and its registration
// script ("REGISTRY" 101), both in language 1033.
#include <ce/windows.h>

namespace {

// The interface and coclass identifiers repeat IID_IIEHlprObj and CLSID_IEHlprObj from
// ie_hlpr_obj.cpp and must change together with them.
constexpr char kTypeLibrary[] =
    "CE-TYPELIB 1\n"
    "library IEHELPERLib {805175F7-C687-44E4-82C4-F2E2E501DC1A} 1.0 409 \"IEHelper 1.0 Type Library\"\n"
    "importlib \"stdole2.tlb\"\n"
    "interface IIEHlprObj {C1B27B94-DBAF-48F3-A3E0-C87035131E9D} \"IIEHlprObj Interface\" IUnknown\n"
    "coclass IEHlprObj {93AFDD66-D450-42F5-9997-1E58C5582292} \"IEHlprObj Class\" creatable IIEHlprObj\n";

// Written in the ATL registrar's script form. NoRemove marks keys shared with other software, such
// as CLSID, which unregistering must leave in place; ForceRemove clears a key before it is made
// anew. The class identifier appears three times and must equal CLSID_IEHlprObj, or the browser
// would ask DllGetClassObject for a class it refuses.
constexpr char kRegistrationScript[] = R"(HKCR
{
    IEHlprObj.IEHlprObj.1 = s 'IEHlprObj Class'
    {
        CLSID = s '{93AFDD66-D450-42F5-9997-1E58C5582292}'
    }
    IEHlprObj.IEHlprObj = s 'IEHlprObj Class'
    {
        CurVer = s 'IEHlprObj.IEHlprObj.1'
    }
    NoRemove CLSID
    {
        ForceRemove {93AFDD66-D450-42F5-9997-1E58C5582292} = s 'IEHlprObj Class'
        {
            ProgID = s 'IEHlprObj.IEHlprObj.1'
            VersionIndependentProgID = s 'IEHlprObj.IEHlprObj'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
        }
    }
}
HKLM
{
    NoRemove SOFTWARE
    {
        NoRemove Microsoft
        {
            NoRemove Windows
            {
                NoRemove CurrentVersion
                {
                    NoRemove Explorer
                    {
                        NoRemove 'Browser Helper Objects'
                        {
                            {93AFDD66-D450-42F5-9997-1E58C5582292}
                        }
                    }
                }
            }
        }
    }
}
)";

// 1033 is hexadecimal 409, the language named in the library line above.
constexpr WORD kLanguage = 1033;

}  // namespace

// Sizes leave out the literal's terminating null, and sizeof gives the text length only because
// both constants are arrays, not pointers. The empty last row marks the table's end.
CE_RESOURCE_TABLE = {
    {L"TYPELIB", MAKEINTRESOURCEW(1), kLanguage, kTypeLibrary, sizeof(kTypeLibrary) - 1},
    {L"REGISTRY", MAKEINTRESOURCEW(101), kLanguage, kRegistrationScript, sizeof(kRegistrationScript) - 1},
    {},
};
