import './animations';
import './listHeight';
