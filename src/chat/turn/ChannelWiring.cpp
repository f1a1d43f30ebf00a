/*
 * Ties a RealtimeChannel to a ConversationStore, all within the constructor. The channel gets two
 * callbacks that read the store. The channel's signals drive store slots, and the store's request
 * signals drive channel slots. When an AuthStore is given, its loggingOut clears the store's turn
 * registers. Afterwards the object only keeps guarded pointers; the Qt connections carry the
 * wiring.
 */
#include "ChannelWiring.h"

#include "ConversationStore.h"
#include "core/AuthStore.h"
#include "core/RealtimeChannel.h"

#include <QDebug>

namespace lumova {

ChannelWiring::ChannelWiring(RealtimeChannel* channel, ConversationStore* store, AuthStore* auth,
                             QObject* parent)
    : QObject(parent), m_channel(channel), m_store(store) {
    // The providers can be called after the store is gone, so they hold a QPointer and then answer
    // an empty conversation id and "no turn running".
    QPointer<ConversationStore> guard(store);
    channel->setCurrentConversationProvider([guard] {
        return guard ? guard->currentConversationId() : QString();
    });
    channel->setTurnActiveProvider([guard](const QString& convId) {
        return guard && guard->hasActiveTurn(convId);
    });

    connect(channel, &RealtimeChannel::sessionReady, store, &ConversationStore::handleSessionReady);
    connect(channel, &RealtimeChannel::connectionRenamed, store, &ConversationStore::followRename);
    connect(channel, &RealtimeChannel::turnFrameWritten, store, &ConversationStore::noteFrameWritten);
    // The channel is the lambda's context object, so this connection ends when the channel is
    // destroyed.
    connect(store, &ConversationStore::resendRequested, channel,
            [channel](const QJsonObject& frame, const QString& convId) { channel->send(frame, convId); });

    connect(store, &ConversationStore::sessionRequested, channel, &RealtimeChannel::ensureSession);
    connect(store, &ConversationStore::closeAllConnectionsRequested, channel,
            &RealtimeChannel::disconnectAll);
    connect(store, &ConversationStore::conversationRemoved, channel,
            &RealtimeChannel::disconnectConversation);
    connect(store, &ConversationStore::connectionRenameRequested, channel,
            &RealtimeChannel::renameConnection);

    if (auth) connect(auth, &AuthStore::loggingOut, store, &ConversationStore::clearTurnRegisters);
}

}  // namespace lumova
