#pragma once

// Before the application object exists: the web engine behind the mail reader shares the
// windows' graphics context and knows the attachment scheme.
void prepareMailEngine();

// Before the first web view is made (the reader's MailContent calls it; again is harmless):
// as root Chromium refuses its sandbox and then crashes, so there the engine runs without it
// (the page is cleaned, its scripts off, every sub-resource but attachments blocked), and the
// log says so once.
void startMailEngine();

// Whether the reader's engine runs without its sandbox (set by startMailEngine or by hand).
bool mailEngineUnsandboxed();
