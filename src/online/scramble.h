// Reversible scrambling of the stored download address. This is not
// encryption: it only keeps the address from reading as plain text in the store.
#pragma once

#include <QString>

// UTF-8 bytes XORed with a running 16-bit key, written as upper-case hex.
QString ScrambleText(const QString& Text);
// The reverse; upper- or lower-case hex, a single trailing digit ignored.
// A pair that is not hexadecimal gives an empty text.
QString UnscrambleText(const QString& Text);
