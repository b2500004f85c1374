/*
 * Presents a device list as rows shifted by one: row 0 is the system default, which has no entry
 * in m_devices, and row n shows m_devices[n - 1]. setDevices() turns the held list into the given
 * one through single-row changes, each announced to the views. The lookups between rows and ids
 * use the same shift.
 */
#include "features/settings/presentation/microphone_list_model.h"

#include <QCoreApplication>

namespace tarnwell::features {

namespace {

qsizetype indexOf(const QList<platform::AudioInputDevice>& devices, const QString& id, qsizetype from = 0)
{
    for (qsizetype i = from; i < devices.size(); ++i)
        if (devices[i].id == id) return i;
    return -1;
}

} // namespace

int MicrophoneListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no rows. Two devices give three rows.
    return parent.isValid() ? 0 : int(m_devices.size()) + 1;
}

QVariant MicrophoneListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const int row = index.row();
    switch (role) {
    case DeviceIdRole:
        return row == 0 ? QString() : m_devices[row - 1].id;
    case Qt::DisplayRole:
    case NameRole:
        return row == 0 ? QCoreApplication::translate("MicrophoneListModel", "System default")
                        : m_devices[row - 1].description;
    default:
        return {};
    }
}

QHash<int, QByteArray> MicrophoneListModel::roleNames() const
{
    return {{DeviceIdRole, "deviceId"}, {NameRole, "name"}};
}

void MicrophoneListModel::setDevices(const QList<platform::AudioInputDevice>& devices)
{
    // Differences only: a combo box that is open keeps its place.
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        // Walking from the end keeps the indexes still to visit valid after a removal.
        if (indexOf(devices, m_devices[i].id) >= 0) continue;
        beginRemoveRows({}, int(i) + 1, int(i) + 1);
        m_devices.removeAt(i);
        endRemoveRows();
    }
    for (qsizetype i = 0; i < devices.size(); ++i) {
        // Positions before i already match, so the search starts at i. Held A, B, C and given C,
        // A, D: B is removed first, C moves from 1 to 0, A stays at 1, and D is inserted at 2.
        const qsizetype at = indexOf(m_devices, devices[i].id, i);
        if (at < 0) {
            beginInsertRows({}, int(i) + 1, int(i) + 1);
            m_devices.insert(i, devices[i]);
            endInsertRows();
            continue;
        }
        if (at != i) {
            // Here at is greater than i, so the row moves up and the destination is simply its
            // final row; a move down would need one more.
            beginMoveRows({}, int(at) + 1, int(at) + 1, {}, int(i) + 1);
            m_devices.move(at, i);
            endMoveRows();
        }
        // The id is the same but something else about the device differs, so only this row is
        // updated.
        if (!(m_devices[i] == devices[i])) {
            m_devices[i] = devices[i];
            Q_EMIT dataChanged(index(int(i) + 1), index(int(i) + 1));
        }
    }
}

int MicrophoneListModel::rowOf(const QString& deviceId) const
{
    if (deviceId.isEmpty()) return 0;
    const qsizetype at = indexOf(m_devices, deviceId);
    return at < 0 ? -1 : int(at) + 1;
}

QString MicrophoneListModel::deviceIdAt(int row) const
{
    return row >= 1 && row <= m_devices.size() ? m_devices[row - 1].id : QString();
}

QString MicrophoneListModel::defaultInputName() const
{
    for (const auto& device : m_devices)
        if (device.isDefault) return device.description;
    return {};
}

} // namespace tarnwell::features
