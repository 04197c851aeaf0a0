#pragma once

// Before the application object exists: the web engine behind the mail reader shares the
// windows' graphics context and knows the attachment scheme.
void prepareMailEngine();
