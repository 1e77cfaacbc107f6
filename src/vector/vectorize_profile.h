// The Vectorize page's options as settings.ini keys and values: what a saved
// profile of the page holds, and what glyphora-cli --profile applies.
#pragma once

#include "vector/tracer.h"
#include "vector/vectorize_batch.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

// The keys of the window's Vectorize name pattern and existing-file choice.
inline const char* const kVectorNamePatternKey = "VectorNamePattern";
inline const char* const kVectorExistingFilesKey = "VectorExistingFiles";
inline const char* const kVectorDestinationKey = "DestinationVector";

// Every option of the Vectorize page.
struct VectorizeSettings {
  TraceOptions tracer;
  VectorizeNaming naming;
  QString destination;  // kVectorDestinationKey: a folder; empty or SameFolderText: beside each input
};

// Reads the page's keys through Value (the key's text, empty when missing).
// A missing or unreadable value gives what a fresh start shows: the four
// lists at "None", the fine settings unset, scaling down on, "{name}" and
// "number".
VectorizeSettings VectorizeSettingsFrom(const std::function<QString(const QString& key)>& value);

// The page's keys and values, in a fixed order (the inverse of
// VectorizeSettingsFrom). Unset fine settings are left out.
QList<QPair<QString, QString>> VectorizeSettingsValues(const VectorizeSettings& settings);
