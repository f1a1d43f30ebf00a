#pragma once

#include <QJSEngine>
#include <QQmlEngine>

// Stores are created once by the composition root and handed to QML as singletons: QML must get
// that very instance, never a default-constructed twin. Put LUMOVA_SINGLETON(Type) in the class
// body (with QML_ELEMENT and QML_SINGLETON) and call registerInstance(this) in the constructor.
// LUMOVA_OPTIONAL_SINGLETON(Type) is the same for parts the root may leave out: QML then gets
// null instead of an assertion, and views guard on it.
#define LUMOVA_SINGLETON_BODY(Type, required)                                    \
public:                                                                          \
    static Type* create(QQmlEngine*, QJSEngine*) {                               \
        Q_ASSERT_X(s_instance || !(required), #Type, "created before the composition root made it"); \
        if (s_instance) QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership); \
        return s_instance;                                                       \
    }                                                                            \
    static Type* instance() { return s_instance; }                               \
                                                                                 \
private:                                                                         \
    void registerInstance(Type* self) { s_instance = self; }                     \
    void unregisterInstance(Type* self) {                                        \
        if (s_instance == self) s_instance = nullptr;                            \
    }                                                                            \
    static inline Type* s_instance = nullptr;

#define LUMOVA_SINGLETON(Type) LUMOVA_SINGLETON_BODY(Type, true)
#define LUMOVA_OPTIONAL_SINGLETON(Type) LUMOVA_SINGLETON_BODY(Type, false)
