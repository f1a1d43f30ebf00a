#pragma once

#include <QObject>
#include <QPointer>

namespace lumova {

class AuthStore;
class ConversationStore;
class RealtimeChannel;

// Connects the realtime channel to the conversation state: "ready" reconciles ids, takes todos
// and resumes or closes the turn; renames move the registers; the store's requests open, close
// and rename connections; the channel asks the store for the current conversation and for turns
// still running.
class ChannelWiring : public QObject {
    Q_OBJECT
public:
    ChannelWiring(RealtimeChannel* channel, ConversationStore* store, AuthStore* auth,
                  QObject* parent = nullptr);

private:
    QPointer<RealtimeChannel> m_channel;
    QPointer<ConversationStore> m_store;
};

}  // namespace lumova
