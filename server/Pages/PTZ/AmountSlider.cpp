/*
 * Builds a labelled slider whose number follows it through valueChanged, in a field wide enough
 * for the largest amount.
 */
#include "Pages/PTZ/AmountSlider.h"

#include "System/Text/Format.h"

QSlider* AddAmountSlider(Form& form, Form::Text name, Form::Text label)
{
    Form row = form.AddRow(label);
    auto* slider = row.Add<QSlider>(name, {}, Qt::Horizontal);
    slider->setRange(1, kLargestPTZAmount);
    QLabel* value = row.AddValue(std::string(name) + "Value"); // not translated
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(ToQString(FormatInt32(kLargestPTZAmount))));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QObject::connect(slider, &QSlider::valueChanged, value, [value](int amount) { SetPlainText(value, FormatInt32(amount)); });
    slider->setValue(kInitialPTZAmount);
    // valueChanged comes only on a change: with an initial amount of 1, where setRange leaves the
    // slider, the label would otherwise stay empty.
    SetPlainText(value, FormatInt32(kInitialPTZAmount));
    return slider;
}
