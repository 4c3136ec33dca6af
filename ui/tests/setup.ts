import './listHeight';
