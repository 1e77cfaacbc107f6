// The service's notice, shown from the checking thread.
#pragma once

#include <QString>
#include <atomic>

// Shows Notice (plain text) in a warning box captioned with the translated
// "IMPORTANT" and returns once it is dismissed. From another thread the box
// is created on the user-interface thread, without blocking that thread or
// any window; the calling thread alone waits. Returns early when Cancel is set.
void ShowNoticeBox(const QString& Notice, const std::atomic<bool>* Cancel = nullptr);
