// The band at the top of the installation wizard: the step's number in a disc, its title and what it is for. GUI thread only.
#pragma once

#include <QWidget>

namespace wizard
{

struct TStepText
{
    const char* title;
    const char* description;
};

class Banner final : public QWidget
{
public:
    static constexpr int kHeight = 62;

    explicit Banner(QWidget* parent = nullptr);

    void SetStep(int index, const TStepText& text); // from 0; the disc shows one more

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_index = 0;
    TStepText m_text{"", ""};
};

} // namespace wizard
