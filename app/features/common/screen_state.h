#pragma once
// Base of the C++ state objects that screens declare in QML: finds the run's container when the
// screen is created and tells the subclass, which then loads what the screen needs.

#include <QObject>
#include <QQmlParserStatus>

#include <qcoro/qcorotask.h>

namespace tarnwell::di {
class Container;
}

namespace tarnwell::features {

class ScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit ScreenState(QObject* parent = nullptr);

    // Tests may hand a container in directly.
    void setContainer(di::Container* container);
    di::Container* container() const { return m_container; }

    void classBegin() override {}
    void componentComplete() override;

protected:
    virtual void initState() {}

private:
    di::Container* m_container = nullptr;
};

} // namespace tarnwell::features
