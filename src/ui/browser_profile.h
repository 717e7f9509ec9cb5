// The embedded browser's one profile, kept in the data folder so that a marketplace login
// survives until the program ends and across starts; and what Qt WebEngine needs before the
// application object exists.
#pragma once

class QWebEngineProfile;

// Folder of the profile (cookies, storage, cache) inside the data folder.
inline constexpr const char* BROWSER_PROFILE_FOLDER = "browser";
inline constexpr const char* BROWSER_PROFILE_NAME = "baobei-copy";
// What the script injected into every page writes to the console when the page has changed.
inline constexpr const char* PAGE_CHANGED_MESSAGE = "baobei:page-changed";
// Chromium switches added to QTWEBENGINE_CHROMIUM_FLAGS when it does not name them: no
// background requests of the engine's own, and (offscreen) no GPU to look for.
inline constexpr const char* BROWSER_ENGINE_SWITCHES = "--disable-background-networking";
inline constexpr const char* OFFSCREEN_ENGINE_SWITCHES = "--disable-gpu";

// Call before the QApplication is created. Adds the engine switches. `offscreen`: a program whose
// browser nobody sees, which links the engine: it also shares OpenGL contexts from the start, as
// the engine requires of a program it starts with (the desktop program makes the shared context
// only as it loads the browser, browser_module.h), and gets the offscreen platform when no
// display is set (and QT_QPA_PLATFORM names none). Part of the program itself
// (browser_engine_setup.cpp), not of the browser library.
void prepare_web_engine(bool offscreen);

// Longest wait for the engine to write the profile when the program ends.
inline constexpr int BROWSER_PROFILE_CLOSE_MS = 500;

// The profile, created on first use in data_folder()/BROWSER_PROFILE_FOLDER with cookies kept
// on disk (session cookies too) and the page-change script installed. It lives as long as the
// application object.
QWebEngineProfile* browser_profile();

// Before a program that used the profile ends without tearing the application down (the
// desktop program ends with _exit): releases the profile, once its pages are gone, so that the
// engine writes what it holds back (a fresh login's cookies are written in batches), and waits
// up to BROWSER_PROFILE_CLOSE_MS for it. Nothing when no profile was made.
void close_browser_profile();

// Before a program that used the browser engine returns from main (the test programs do; the
// desktop program ends with _exit instead): releases the profile as close_browser_profile does,
// then the application object, whose end stops the engine's threads. Returning with them still
// running lets them free memory while the libraries' exit-time destructors free theirs, which
// ends such a program, now and then, with a crash in the engine or "malloc_consolidate():
// unaligned fastbin chunk detected". No browser window may be left.
void end_web_engine();
