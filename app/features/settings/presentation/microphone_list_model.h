#pragma once
// The inputs a broker can choose from: "System default" first, then the desktop's inputs in its
// order. Plugging one in or out inserts or removes its row; the list is never reset.

#include "core/platform/audio_inputs.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tarnwell::features {

class MicrophoneListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the settings screen's state")
public:
    // deviceId: empty for the system default; name: what the broker reads.
    enum Role { DeviceIdRole = Qt::UserRole + 1, NameRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setDevices(const QList<platform::AudioInputDevice>& devices);
    // The row of the input; -1 when it is not listed. The system default is row 0.
    int rowOf(const QString& deviceId) const;
    // Empty for the system default or a row that is not there.
    QString deviceIdAt(int row) const;
    // The name of the desktop's default input, when it says which one that is.
    QString defaultInputName() const;

private:
    QList<platform::AudioInputDevice> m_devices;
};

} // namespace tarnwell::features
