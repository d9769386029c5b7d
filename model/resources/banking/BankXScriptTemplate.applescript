-- Hands one transfer to Bank X: the user picks the paying account, then the transfer opens filled in.
tell application id "de.ash.bankx"
	activate
	set accountNames to name of every account
	set chosen to choose from list accountNames with title __TITLE__ OK button name __OK__ cancel button name __CANCEL__
	if chosen is false then return "cancelled"
	set payer to first account whose name is (item 1 of chosen)
	make new transfer with properties {account:payer, amount:__CENT__, counterparty name:__CLIENT__, counterparty iban:__IBAN__, purpose line 1:__LINE1__, purpose line 2:__LINE2__}
	return "ok"
end tell
