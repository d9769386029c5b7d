#!/usr/bin/env python3
"""Writes the mail messages of the mail reader's tests into the folder given as argument."""
import sys
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.utils import format_datetime
from datetime import datetime, timezone, timedelta
from pathlib import Path

out = Path(sys.argv[1])
PDF = b"%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"
DATE = format_datetime(datetime(2023, 3, 31, 23, 30, 5, tzinfo=timezone(timedelta(hours=-5))))


def headers(msg, subject, msgid="<abc.123@example.com>"):
    msg["From"] = "Shop <shop@example.com>"
    msg["To"] = "me@example.com"
    msg["Subject"] = subject
    msg["Date"] = DATE
    if msgid:
        msg["Message-ID"] = msgid
    return msg


# A PDF attachment beside a plain body, with an encoded subject.
m = headers(EmailMessage(), "Ihre Rechnung Nr. 42 – Grüße")
m.set_content("Anbei die Rechnung.\n")
m.add_attachment(PDF, maintype="application", subtype="pdf", filename="Rechnung 42.pdf")
(out / "pdf-attachment.eml").write_bytes(bytes(m))

# An inline generic binary part whose name ends in capitals: counts as attachment by its file name.
m = headers(MIMEMultipart(), "")
m.attach(MIMEText("<p>see part</p>", "html", "utf-8"))
part = MIMEApplication(PDF, "octet-stream")
part.add_header("Content-Disposition", "inline", filename="Erste.PDF")
m.attach(part)
(out / "inline-octet-stream.eml").write_bytes(m.as_bytes())

# Two PDFs, in this order.
m = headers(EmailMessage(), "Zwei Belege")
m.set_content("Zwei Dateien.\n")
m.add_attachment(PDF + b"first", maintype="application", subtype="pdf", filename="first.pdf")
m.add_attachment(PDF + b"second", maintype="application", subtype="pdf", filename="second.pdf")
(out / "two-pdfs.eml").write_bytes(bytes(m))

# Plain text only, in ISO Latin 1, quoted-printable; no message identifier.
m = headers(MIMEText("Straße 5\nSumme: 12,50 €uro? nein: 12,50 EUR\n".replace("€", "E"), "plain", "iso-8859-1"),
            "Quittung", msgid=None)
(out / "plain-latin1.eml").write_bytes(m.as_bytes())

# HTML only, behind an mbox "From " line.
m = headers(MIMEText("<html><head></head><body><b>Total</b> 9.99</body></html>", "html", "utf-8"), "HTML only")
(out / "html-only.eml").write_bytes(b"From shop@example.com Fri Mar 31 23:30:05 2023\n" + m.as_bytes())
