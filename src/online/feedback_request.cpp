/*
 * Builds and sends the feedback form without any window. ComposeFeedback makes the text,
 * FeedbackFields wraps it with the application's name and version, SendFeedbackRequest posts the
 * fields through PostForm, and IsFeedbackDelivered judges the reply body.
 */
#include "online/feedback_request.h"

#include "online/post_form.h"

#include <QRegularExpression>

QString TrimBlanksAndControls(const QString& text) {
  qsizetype b = 0;
  qsizetype e = text.size();
  while (b < e && text[b].unicode() <= 32) ++b;
  while (e > b && text[e - 1].unicode() <= 32) --e;
  return text.mid(b, e - b);
}

QString ComposeFeedback(bool likeSelected, bool dislikeSelected, const QString& LikeCaption,
                        const QString& DislikeCaption, const QString& message) {
  const QString likeText = QStringLiteral("I like it!");
  const QString dislikeText = QStringLiteral("I dislike it!");
  QString like = likeText;
  QString dislike = dislikeText;
  if (LikeCaption != likeText) like = likeText + QStringLiteral(" (") + LikeCaption + QLatin1Char(')');
  if (DislikeCaption != dislikeText) dislike = dislikeText + QStringLiteral(" (") + DislikeCaption + QLatin1Char(')');
  QString feedback;
  // Each selected line ends with a bare CR before the message; with neither selected the result is
  // the message alone.
  if (likeSelected) feedback += like + QLatin1Char('\r');
  if (dislikeSelected) feedback += dislike + QLatin1Char('\r');
  return feedback + message;
}

bool IsValidEmailAddress(const QString& email) {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(
      QStringLiteral("^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$")));
  return re.match(email).hasMatch();
}

QStringList FeedbackFields(const QString& appTitle, const QString& appShortVersion, const QString& feedback,
                           const QString& email) {
  // Values stay raw here; EncodeFormBody splits each line at its first '=', so an '=' inside the
  // feedback stays in the value.
  QStringList fields{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + appTitle,
                     QStringLiteral("version=") + appShortVersion, QStringLiteral("feedback=") + feedback};
  if (!email.isEmpty()) fields << QStringLiteral("email=") + email;
  return fields;
}

bool IsFeedbackDelivered(const QString& reply) { return TrimBlanksAndControls(reply) == QLatin1String("OK"); }

QString SendFeedbackRequest(const ServiceEndpoint& endpoint, const QStringList& fields, int timeoutMs) {
  PostFormOptions options;
  options.caFile = endpoint.caFile;
  PostFormReply r = PostForm(endpoint.HttpsAddress(QLatin1String(kFeedbackServicePath)), fields, timeoutMs, options);
  // An HTTPS attempt that completes returns its body whatever the status; only a failed HTTPS
  // attempt falls back to plain HTTP with the same fields.
  if (r.ok) return r.body;
  r = PostForm(endpoint.HttpAddress(QLatin1String(kFeedbackServicePath)), fields, timeoutMs, options);
  return r.ok ? r.body : QString();
}
