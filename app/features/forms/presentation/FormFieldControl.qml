import QtQuick
import Tarnwell

// The control a question's field type asks for, given the inputs the display model computed.
Loader {
    id: root

    property string control
    property var value
    property var props: ({})
    property string accessibleName
    // The question's title alone, for the names of the controls' own buttons ("Clear ...").
    property string questionTitle
    property var countries: []
    property var currencies: []

    signal edited(var newValue)
    signal searchStateChanged(string term, var results, bool isOpen)

    sourceComponent: {
        switch (root.control) {
        case "textarea": return textArea
        case "number": return numberField
        case "money": return moneyField
        case "multiselect": return multiSelect
        case "options": return options
        case "yesno": return yesNo
        case "yesnonotknown": return yesNoNotKnown
        case "yesnona": return yesNoNA
        case "confirm": return confirm
        case "country": return country
        case "currency": return currency
        case "date": return date
        case "slider": return slider
        case "industry": return industry
        case "company": return company
        case "address": return address
        case "risk": return risk
        default: return text
        }
    }

    // The Loader creates these in its own context, where a bound component refuses to be
    // created; unbound, they reach the Loader's properties through its id.
    // qmllint disable unqualified
    Component {
        id: text
        FormTextField {
            value: root.value
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: textArea
        FormTextArea {
            value: root.value
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: numberField
        FormNumberField {
            value: root.value
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: moneyField
        FormMoneyField {
            value: root.value
            currencyCode: root.props.currencyCode || "USD"
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: multiSelect
        FormMultiSelectField {
            value: root.value
            options: root.props.options || []
            placeholder: root.props.placeholder || ""
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: options
        FormOptionsField {
            value: root.value
            options: root.props.options || []
            forceOptionButtons: root.props.forceOptionButtons || false
            searchable: root.props.searchable || false
            accessibleName: root.accessibleName
            questionTitle: root.questionTitle
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: yesNo
        FormYesNoField {
            value: root.value
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: yesNoNotKnown
        FormYesNoNotKnownField {
            value: root.value
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: yesNoNA
        FormYesNoNAField {
            value: root.value
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: confirm
        FormConfirmField {
            value: root.value
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: country
        FormCountryField {
            value: root.value
            countries: root.countries
            accessibleName: root.accessibleName
            questionTitle: root.questionTitle
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: currency
        FormCurrencyField {
            value: root.value
            currencies: root.currencies
            accessibleName: root.accessibleName
            questionTitle: root.questionTitle
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: date
        FormDateField {
            value: root.value
            accessibleName: root.accessibleName
            questionTitle: root.questionTitle
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: slider
        FormSliderField {
            value: root.value
            min: root.props.min
            max: root.props.max
            increment: root.props.increment
            isCurrency: root.props.isCurrency || false
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: industry
        FormIndustryField {
            code: root.value ? root.value.code : ""
            name: root.value ? root.value.name : ""
            accessibleName: root.accessibleName
            questionTitle: root.questionTitle
            onSelected: m => root.edited(m)
            onSearchStateChanged: (term, results, isOpen) => root.searchStateChanged(term, results, isOpen)
        }
    }
    Component {
        id: company
        FormCompanyField {
            name: root.value
            accessibleName: root.accessibleName
            onEdited: m => root.edited(m)
        }
    }
    Component {
        id: address
        FormAddressField {
            value: root.value
            countries: root.countries
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    Component {
        id: risk
        FormRiskField {
            value: root.value
            options: root.props.options || []
            accessibleName: root.accessibleName
            onEdited: v => root.edited(v)
        }
    }
    // qmllint enable unqualified
}
