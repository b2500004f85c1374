/*
 * Looks up the container once QML has completed the object, unless one was set earlier, and calls
 * initState only if one exists.
 */
#include "features/common/screen_state.h"

#include "core/di/container.h"

namespace tarnwell::features {

ScreenState::ScreenState(QObject* parent)
    : QObject(parent)
{}

void ScreenState::setContainer(di::Container* container)
{
    m_container = container;
}

void ScreenState::componentComplete()
{
    if (!m_container) m_container = di::Container::of(this);
    if (m_container) initState();
}

} // namespace tarnwell::features
