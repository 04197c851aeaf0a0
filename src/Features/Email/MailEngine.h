#pragma once

// Before the application object exists. The web engine behind the mail reader comes with the
// first mail shown (its module is a plugin); what it needs decided earlier is decided here:
// when Qt Quick draws with OpenGL the engine shares the windows' context, which must exist
// before theirs. The software scene graph shares none, and no OpenGL context is made for it at
// start (the engine's own comes with the first mail, startMailEngine).
void prepareMailEngine();

// Before the first web view is made (the reader's MailContent calls it; again is harmless): the
// engine's shared OpenGL context is made when the application made none (software scene graph);
// as root Chromium refuses its sandbox and then crashes, so there the engine runs without it
// (the page is cleaned, its scripts off, every sub-resource but attachments blocked), and the
// log says so once.
void startMailEngine();

// Whether the reader's engine runs without its sandbox (set by startMailEngine or by hand).
bool mailEngineUnsandboxed();
