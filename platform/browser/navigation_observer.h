// What the browser's core tells its presentation (the terminal, a window):
// each navigation's course and outcome, and what became of each tap.
#pragma once
#include "browser_fetch.h"
#include "parse_page.h"

#include <cstdint>
#include <string>

class NavigationObserver {
public:
    virtual ~NavigationObserver() = default;
    // A helper cancelled the navigation to `address` (it took the link).
    virtual void Cancelled(const std::string& address) = 0;
    // The navigation goes ahead: the browser fetches `address`.
    virtual void Navigating(const std::string& address) = 0;
    // The fetch is under way (called from the browser's thread while it waits).
    virtual void Fetching(const std::string& address, const FetchProgress& progress) = 0;
    // An HTML page arrived and is now the page shown.
    virtual void PageShown(const std::string& address, long status, uint64_t bytes, const Page& page) = 0;
    // Anything else arrived and was saved on the device.
    virtual void Saved(const std::string& address, const std::string& devicePath, uint64_t bytes) = 0;
    virtual void Failed(const std::string& address, const std::string& reason) = 0;
    // A helper's menu was answered ("" when dismissed), a box was closed.
    virtual void MenuAnswered(const std::string& choice) = 0;
    virtual void BoxShown(const std::string& caption, const std::string& text) = 0;
    // A helper started a program: the player on `address`, say.
    virtual void ProgramStarted(const std::string& program, const std::string& address, unsigned long pid) = 0;
    // Something the user asked for cannot be done ("no link 9 on this page").
    virtual void Refused(const std::string& reason) = 0;
};
