#pragma once
// How far a recognised word sequence is from what was said: the word-level edit distance that
// word error rates are counted in (shared by the recogniser's tests and its benchmark).

#include <QStringList>

#include <algorithm>
#include <vector>

namespace tarnwell::testing {

inline int wordEditDistance(const QStringList& ref, const QStringList& hyp)
{
    std::vector<int> row(hyp.size() + 1);
    for (int j = 0; j <= hyp.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= ref.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= hyp.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[hyp.size()];
}

} // namespace tarnwell::testing
