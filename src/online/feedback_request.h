// The feedback request: composing the text, checking the address, the
// form fields and the delivery, without any window.
#pragma once

#include "online/service_endpoint.h"

#include <QString>
#include <QStringList>

// Trims characters up to the blank (blanks and control characters, line
// breaks included) from both ends.
QString TrimBlanksAndControls(const QString& text);

// The "feedback=" value. LikeCaption/DislikeCaption are the panels' shown
// captions: when they differ from the English texts the dialog runs in
// another language and the caption is added in brackets.
QString ComposeFeedback(bool likeSelected, bool dislikeSelected, const QString& LikeCaption,
                        const QString& DislikeCaption, const QString& message);

// The e-mail check of the dialog, anchored at both ends.
bool IsValidEmailAddress(const QString& email);

// Fields in order; "email=" only when Email is not empty.
QStringList FeedbackFields(const QString& appTitle, const QString& appShortVersion, const QString& feedback,
                           const QString& email);

// The reply, trimmed of blanks and control characters, is exactly "OK".
bool IsFeedbackDelivered(const QString& reply);

// Posts the fields over HTTPS, then plain HTTP; the reply body, or empty
// when both attempts failed. Blocks for at most the two attempts' time-outs.
QString SendFeedbackRequest(const ServiceEndpoint& endpoint, const QStringList& fields, int timeoutMs = 3000);
