// Load requests: the menu, the worker thread, and the dispatch to the
// resolver of the link's site.
#include "browser/load_dispatch.h"

#include "browser/com_server.h"

#include "diag/diag_log.h"
#include "diag/show_message.h"
#include "player/player_control.h"
#include "player/player_turn.h"
#include "sites/resolvers.h"

#include <cwchar>

std::atomic<HCURSOR> savedCursor{nullptr};

BOOL StartLoad(SiteKind kind, LPCWSTR link, WCHAR* result) {
    const MenuChoice choice = AskMenuChoice(kind);
    if (choice == ChoiceNone)
        return TRUE;
    if (choice == ChoiceLinkedPage)
        return FALSE;

    // The classifier never passes a longer link; one that comes anyway is
    // refused rather than cut into a different address.
    const size_t length = std::wcslen(link);
    if (length >= LinkCapacity) {
        LogError("ERROR - link of %u characters too long to load", static_cast<unsigned>(length));
        return TRUE;
    }

    auto* request = static_cast<LoadRequest*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(LoadRequest)));
    if (!request) {
        LogError("ERROR - no memory for the load request");
        return TRUE;
    }
    request->siteKind = kind;
    request->choice = choice;
    request->result = choice == ChoiceSave ? result : nullptr;
    std::wmemcpy(request->link, link, length + 1);
    request->tap = NumberTap();

    // A running worker holds the module loaded: its code and data are in it.
    LockModule();
    HANDLE thread = CreateThread(nullptr, 0, LoadWorker, request, 0, nullptr);
    if (!thread) {
        UnlockModule();
        ShowMessage("ERROR: CreateThread failed");
        HeapFree(GetProcessHeap(), 0, request);
        return TRUE;
    }
    if (choice == ChoiceSave)
        WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return TRUE;
}

DWORD WINAPI LoadWorker(LPVOID parameter) {
    auto* request = static_cast<LoadRequest*>(parameter);
    SetThreadTap(request->tap);

    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    currentCursor = wait;
    savedCursor = SetCursor(wait);

    LoadVideo(static_cast<SiteKind>(request->siteKind), request->link, request->result,
              static_cast<MenuChoice>(request->choice));

    const HCURSOR saved = savedCursor.load();
    currentCursor = saved;
    SetCursor(saved);
    HeapFree(GetProcessHeap(), 0, request);
    SetThreadTap(0);
    UnlockModule();
    return 0;
}

void LoadVideo(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice) {
    {
        // A load that a later tap overtook before it began would stop that tap's player.
        PlayerTurn turn;
        if (!turn.Overtaken())
            StopPlayer();
    }
    ReadLoggingSetting();
    LogTrace("loadvideo: triggered, url = <%S>", link);
    switch (kind) {
    case KindYoutube:
        ResolveYoutube(link, result, choice);
        return;
    case KindGoogleVideo:
        ResolveGoogleVideo(link, result, choice);
        return;
    case KindStage6:
        ResolveStage6(link, result, choice);
        return;
    case KindCrunchyroll:
        ResolveCrunchyroll(link, result, choice);
        return;
    case KindTvlinks:
        ResolveTvlinks(link, result, choice, LoadVideo);
        return;
    default:
        ResolveTableSite(kind, link, result, choice);
        return;
    }
}
