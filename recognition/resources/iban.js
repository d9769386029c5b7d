// The IBAN check of the program: IBAN.isValid(text) answers true when the text is an IBAN of a known country
// with the length and format of that country and correct check digits (ISO 13616, ISO 7064 MOD 97-10).
// Blanks are ignored and lower-case letters are accepted, as the finder keeps the text as written.
var IBAN = (function () {
    // Country code → [length, account-part pattern]; the lengths follow the IBAN registry, plus the countries
    // whose IBANs circulate outside it.
    var formats = {
        AD: [24, /^\d{8}[0-9A-Z]{12}$/], AE: [23, /^\d{19}$/], AL: [28, /^\d{8}[0-9A-Z]{16}$/],
        AO: [25, /^\d{21}$/], AT: [20, /^\d{16}$/], AZ: [28, /^[A-Z]{4}[0-9A-Z]{20}$/],
        BA: [20, /^\d{16}$/], BE: [16, /^\d{12}$/], BF: [27, /^\d{23}$/], BG: [22, /^[A-Z]{4}\d{6}[0-9A-Z]{8}$/],
        BH: [22, /^[A-Z]{4}[0-9A-Z]{14}$/], BI: [27, /^\d{23}$/], BJ: [28, /^[A-Z]\d{23}$|^\d{24}$/],
        BR: [29, /^\d{23}[A-Z][0-9A-Z]$/], BY: [28, /^[0-9A-Z]{4}\d{4}[0-9A-Z]{16}$/],
        CH: [21, /^\d{5}[0-9A-Z]{12}$/], CI: [28, /^[A-Z]\d{23}$/], CM: [27, /^\d{23}$/],
        CR: [22, /^\d{18}$/], CV: [25, /^\d{21}$/], CY: [28, /^\d{8}[0-9A-Z]{16}$/], CZ: [24, /^\d{20}$/],
        DE: [22, /^\d{18}$/], DJ: [27, /^\d{23}$/], DK: [18, /^\d{14}$/], DO: [28, /^[0-9A-Z]{4}\d{20}$/],
        DZ: [24, /^\d{20}$/], EE: [20, /^\d{16}$/], EG: [29, /^\d{25}$/], ES: [24, /^\d{20}$/],
        FI: [18, /^\d{14}$/], FK: [18, /^[A-Z]{2}\d{12}$/], FO: [18, /^\d{14}$/],
        FR: [27, /^\d{10}[0-9A-Z]{11}\d{2}$/], GB: [22, /^[A-Z]{4}\d{14}$/], GE: [22, /^[A-Z]{2}\d{16}$/],
        GI: [23, /^[A-Z]{4}[0-9A-Z]{15}$/], GL: [18, /^\d{14}$/], GR: [27, /^\d{7}[0-9A-Z]{16}$/],
        GT: [28, /^[0-9A-Z]{24}$/], HR: [21, /^\d{17}$/], HU: [28, /^\d{24}$/], IE: [22, /^[A-Z]{4}\d{14}$/],
        IL: [23, /^\d{19}$/], IQ: [23, /^[A-Z]{4}\d{15}$/], IR: [26, /^\d{22}$/], IS: [26, /^\d{22}$/],
        IT: [27, /^[A-Z]\d{10}[0-9A-Z]{12}$/], JO: [30, /^[A-Z]{4}\d{4}[0-9A-Z]{18}$|^[0-9A-Z]{4}\d{22}$/],
        KW: [30, /^[A-Z]{4}[0-9A-Z]{22}$/], KZ: [20, /^\d{3}[0-9A-Z]{13}$/], LB: [28, /^\d{4}[0-9A-Z]{20}$/],
        LC: [32, /^[A-Z]{4}[0-9A-Z]{24}$/], LI: [21, /^\d{5}[0-9A-Z]{12}$/], LT: [20, /^\d{16}$/],
        LU: [20, /^\d{3}[0-9A-Z]{13}$/], LV: [21, /^[A-Z]{4}[0-9A-Z]{13}$/], LY: [25, /^\d{21}$/],
        MC: [27, /^\d{10}[0-9A-Z]{11}\d{2}$/], MD: [24, /^[0-9A-Z]{20}$/], ME: [22, /^\d{18}$/],
        MG: [27, /^\d{23}$/], MK: [19, /^\d{3}[0-9A-Z]{10}\d{2}$/], ML: [28, /^[A-Z]\d{23}$/],
        MN: [20, /^\d{16}$/], MR: [27, /^\d{23}$/], MT: [31, /^[A-Z]{4}\d{5}[0-9A-Z]{18}$/],
        MU: [30, /^[A-Z]{4}\d{19}[A-Z]{3}$/], MZ: [25, /^\d{21}$/], NI: [28, /^[A-Z]{4}\d{20}$/],
        NL: [18, /^[A-Z]{4}\d{10}$/], NO: [15, /^\d{11}$/], OM: [23, /^\d{3}[0-9A-Z]{16}$/],
        PK: [24, /^[A-Z]{4}[0-9A-Z]{16}$/], PL: [28, /^\d{24}$/], PS: [29, /^[A-Z]{4}[0-9A-Z]{21}$/],
        PT: [25, /^\d{21}$/], QA: [29, /^[A-Z]{4}[0-9A-Z]{21}$/], RO: [24, /^[A-Z]{4}[0-9A-Z]{16}$/],
        RS: [22, /^\d{18}$/], RU: [33, /^\d{14}[0-9A-Z]{15}$/], SA: [24, /^\d{2}[0-9A-Z]{18}$/],
        SC: [31, /^[A-Z]{4}\d{20}[A-Z]{3}$/], SD: [18, /^\d{14}$/], SE: [24, /^\d{20}$/], SI: [19, /^\d{15}$/],
        SK: [24, /^\d{20}$/], SM: [27, /^[A-Z]\d{10}[0-9A-Z]{12}$/], SN: [28, /^[A-Z]\d{23}$/],
        SO: [23, /^\d{19}$/], ST: [25, /^\d{21}$/], SV: [28, /^[A-Z]{4}\d{20}$/], TL: [23, /^\d{19}$/],
        TN: [24, /^\d{20}$/], TR: [26, /^\d{6}[0-9A-Z]{16}$/], UA: [29, /^\d{6}[0-9A-Z]{19}$/],
        VA: [22, /^\d{18}$/], VG: [24, /^[A-Z]{4}\d{16}$/], XK: [20, /^\d{16}$/], YE: [30, /^[A-Z]{4}\d{4}[0-9A-Z]{18}$/]
    };

    function mod97(text) {
        var rest = 0;
        for (var i = 0; i < text.length; ++i) {
            var c = text.charCodeAt(i);
            var digits = c >= 65 && c <= 90 ? String(c - 55) : text.charAt(i);
            for (var j = 0; j < digits.length; ++j)
                rest = (rest * 10 + (digits.charCodeAt(j) - 48)) % 97;
        }
        return rest;
    }

    function isValid(text) {
        if (typeof text !== "string")
            return false;
        var iban = text.replace(/\s+/g, "").toUpperCase();
        if (!/^[A-Z]{2}\d{2}[0-9A-Z]+$/.test(iban))
            return false;
        var format = formats[iban.substring(0, 2)];
        if (!format || iban.length !== format[0] || !format[1].test(iban.substring(4)))
            return false;
        return mod97(iban.substring(4) + iban.substring(0, 4)) === 1;
    }

    return { isValid: isValid };
})();
