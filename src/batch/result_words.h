// Result codes in words. Each kind has one English text with its fields as
// %1, %2, ...: the command line, logs and journals print it as it is, the
// window passes it through the language files (English texts are their own
// translation keys).
#pragma once

#include "batch/result_codes.h"

struct BatchResult;
class QLocale;

#include <QList>
#include <QString>
#include <functional>

using TTranslate = std::function<QString(const QString& english)>;

// Code in words: in English without Translate, else with each text through it.
QString ResultText(const ResultCode& code, const TTranslate& translate = {});

// Every English text that ResultText can use (for the language files).
QList<const char*> ResultTextSources();

// "1.5", "300": a time limit in seconds as the texts give it.
QString LimitSecondsText(qint64 ms);

// "1.234 seconds": the elapsed time with three decimals and the user's
// decimal separator, no grouping.
QString ElapsedText(quint32 elapsedMs);
QString ElapsedText(quint32 elapsedMs, const QLocale& locale);

// The honest account of a batch in English, for logs (the window words its
// own through the language files): empty when
// every output was written; otherwise how many were written, skipped and failed,
// then one line per failed input with its reason (at most MaxLines lines).
QString FailureSummary(const BatchResult& result, int maxLines = 20);
